"""The type stubs beside the module: they name what the module has, and each
signature as the module's own docstring states it."""

import ast
import inspect
import pathlib

import skewgen

STUB = pathlib.Path(skewgen.__file__).with_name("skewgen.pyi")


def public(names):
    return {n for n in names if not n.startswith("_")}


def stub_tree():
    return ast.parse(STUB.read_text(), str(STUB))


def stated(doc):
    """The parameters of the signature on a docstring's first line, as (name, default)
    pairs, `self` left out."""
    tree = ast.parse(f"def {doc.splitlines()[0]}: pass")
    return parameters(tree.body[0])


def parameters(function):
    args = function.args
    positional = args.posonlyargs + args.args
    defaults = [None] * (len(positional) - len(args.defaults)) + args.defaults
    pairs = [(a.arg, d) for a, d in zip(positional, defaults)]
    pairs += [(a.arg, d) for a, d in zip(args.kwonlyargs, args.kw_defaults)]
    return [(name, None if d is None else ast.literal_eval(d)) for name, d in pairs
            if name != "self"]


def test_the_stubs_name_what_the_module_has():
    tree = stub_tree()
    assert public(n.name for n in tree.body if isinstance(n, ast.ClassDef)) | {"__version__"} \
        == public(dir(skewgen)) | {"__version__"}
    for node in tree.body:
        if isinstance(node, ast.ClassDef) and node.name != "SkewedValue":
            members = public(n.name for n in node.body if isinstance(n, ast.FunctionDef))
            assert members == public(vars(getattr(skewgen, node.name))), node.name


def test_the_stubs_signatures_are_the_modules():
    tree = stub_tree()
    checked = 0
    for node in tree.body:
        if not isinstance(node, ast.ClassDef) or node.name == "SkewedValue":
            continue
        cls = getattr(skewgen, node.name)
        for function in node.body:
            if not isinstance(function, ast.FunctionDef):
                continue
            decorators = {ast.unparse(d) for d in function.decorator_list}
            if "property" in decorators or function.name.startswith("__") and \
                    function.name != "__init__":
                continue
            doc = inspect.getdoc(cls if function.name == "__init__" else getattr(cls, function.name))
            signature = parameters(function)
            if "overload" in decorators:
                # The overloads together take the docstring's parameters, and n as before.
                if not any(p[0] == "n" for p in signature):
                    assert signature == stated(doc), function.name
            else:
                assert signature == stated(doc), f"{node.name}.{function.name}"
            checked += 1
    assert checked, "no signature compared"

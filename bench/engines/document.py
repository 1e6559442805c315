"""The one abstract document of the engine benchmark, and its forms in each engine's syntax.

A document is a list of nodes: ("lit", bytes), ("var", NAME) or ("sec", NAME, [nodes]), a section
that vanishes when its value is empty. Each input kind is a head, a unit repeated to the size,
and a tail; sizes are measured in Bidloom's syntax.
"""
import json

# The ad, as every engine receives it. Values carry HTML, quotes and an ampersand, so that an
# engine that escapes gives a wrong output.
VALUES = {
    "TITLE": b'Brass desk lamp <b>1950s</b> & "shade"',
    "SUBTITLE": b"Working & rewired",
    "COLOR": b"FF0000",
    "IMAGE1": b"https://img.example.com/lamp1.jpg",
    "IMAGE2": b"",
    "DESC": b"Solid brass, 30 cm <i>tall</i>.",
}
KEYS = {
    "TITLE": "ITEM.TITLE.TEXT",
    "SUBTITLE": "ITEM.SUBTITLE.TEXT",
    "COLOR": "ITEM.TITLE.COLOR",
    "IMAGE1": "IMAGE1.TEXT",
    "IMAGE2": "IMAGE2.TEXT",
    "DESC": "ITEM.DESCRIPTION.TEXT",
}

# Each engine's syntax: (variable, section open, section close); None where it has no sections.
SYNTAX = {
    "bidloom-cli": (lambda n: "{%s}" % KEYS[n], lambda n: "{IF %s}" % KEYS[n], lambda n: "{ENDIF}"),
    "envsubst": (lambda n: "${%s}" % n, None, None),
    "ctemplate": (lambda n: "{{%s}}" % n, lambda n: "{{#%s}}" % n, lambda n: "{{/%s}}" % n),
    "mustache": (lambda n: "{{{%s}}}" % n, lambda n: "{{#%s}}" % n, lambda n: "{{/%s}}" % n),
    "jinja2": (lambda n: "{{ %s }}" % n, lambda n: "{%% if %s %%}" % n, lambda n: "{% endif %}"),
    "handlebars": (lambda n: "{{{%s}}}" % n, lambda n: "{{#if %s}}" % n, lambda n: "{{/if}}"),
}

CHUNK = 49998  # Bidloom reads templates in chunks of this size
_LINE = b'<p class="item">Quality item, carefully packed and shipped insured.</p>\n'


def filler(n):
    """n bytes of plain HTML without a character that any engine treats specially."""
    return (_LINE * (n // len(_LINE) + 1))[:n]


def render(nodes, engine):
    """The nodes in the engine's syntax, or None when it cannot express them."""
    var, open_, close = SYNTAX[engine]
    out = []
    for node in nodes:
        if node[0] == "lit":
            out.append(node[1])
        elif node[0] == "var":
            out.append(var(node[1]).encode())
        else:
            if open_ is None:
                return None
            body = render(node[2], engine)
            out.append(open_(node[1]).encode() + body + close(node[1]).encode())
    return b"".join(out)


def expand(nodes):
    out = []
    for node in nodes:
        if node[0] == "lit":
            out.append(node[1])
        elif node[0] == "var":
            out.append(VALUES[node[1]])
        elif VALUES[node[1]]:
            out.append(expand(node[2]))
    return b"".join(out)


def _bidloom_size(nodes):
    return len(render(nodes, "bidloom-cli"))


def _spaced(names, unit):
    """One placeholder per unit bytes, cycling through the names."""
    nodes = []
    for name in names:
        var = [("var", name)]
        nodes += [("lit", filler(max(1, unit - _bidloom_size(var)))), ("var", name)]
    return nodes


HEAD = [("lit", b"<html>\n")]
TAIL = [("lit", b"\n</html>")]


def kind_literal(size):
    """Mostly text: one placeholder per 64 KiB."""
    return HEAD, _spaced(["TITLE"], min(size, 64 * 1024)), TAIL


def kind_kib(size):
    """One placeholder per KiB."""
    return HEAD, _spaced(["TITLE", "COLOR", "IMAGE1", "DESC"], min(size // 4, 1024)), TAIL


def kind_dense(size):
    """One placeholder per 64 bytes."""
    return HEAD, _spaced(["TITLE", "COLOR", "IMAGE1", "DESC"], 64), TAIL


def kind_hidden(size):
    """A section whose value is empty hides nine tenths of every 64 KiB."""
    unit = min(size, 64 * 1024)
    shown = _spaced(["TITLE", "SUBTITLE"], unit // 20)
    hidden = [("lit", b"<p>" + filler(max(1, unit - unit // 10 - 3))), ("var", "TITLE")]
    return HEAD, shown + [("lit", b"<div>"), ("sec", "IMAGE2", hidden), ("lit", b"</div>\n")], TAIL


def kind_boundary(size):
    """A placeholder across every boundary between Bidloom's chunks of 49998 bytes."""
    var = [("var", "TITLE")]
    width = _bidloom_size(var)
    head = [("lit", b"<html>\n" + filler(CHUNK - width // 2 - 7))]
    return head, var + [("lit", filler(CHUNK - width))], TAIL


KINDS = {
    "literal": kind_literal,
    "kib": kind_kib,
    "dense": kind_dense,
    "hidden": kind_hidden,
    "boundary": kind_boundary,
}


def write_inputs(kind, size, engines, folder):
    """Writes each engine's template and the expected output; returns {engine: path or None}."""
    head, unit, tail = KINDS[kind](size)
    count = max(1, (size - _bidloom_size(head + tail)) // _bidloom_size(unit))
    paths = {}
    for engine in engines:
        parts = [render(part, engine) for part in (head, unit, tail)]
        if None in parts:
            paths[engine] = None
            continue
        paths[engine] = folder / (engine + ".tpl")
        _write_repeated(paths[engine], parts, count)
    _write_repeated(folder / "expected.out", [expand(p) for p in (head, unit, tail)], count)
    return paths


def _write_repeated(path, parts, count):
    head, unit, tail = parts
    block = unit * max(1, (1 << 20) // len(unit))
    per_block = len(block) // len(unit)
    with open(path, "wb") as f:
        f.write(head)
        for _ in range(count // per_block):
            f.write(block)
        f.write(unit * (count % per_block))
        f.write(tail)


def write_values(folder):
    """The ad for every engine: a Bidloom ad file, tab-separated values and JSON."""
    fields = [b""] * 20
    fields[0], fields[1] = VALUES["TITLE"], VALUES["SUBTITLE"]
    fields[2], fields[3] = VALUES["IMAGE1"], VALUES["IMAGE2"]
    fields[8], fields[9], fields[11] = b"5", b"4", b"3"
    fields[10] = VALUES["DESC"]
    fields[12] = fields[14] = fields[16] = fields[17] = b"3"
    assert VALUES["COLOR"] == b"FF0000"  # red in the title colour, 0x000000FF
    fields[18] = b"255 0 0 0 0 0 0 16777215 "
    (folder / "ad.bdl").write_bytes(b"G" + b"".join(f + b"\0" for f in fields))
    (folder / "values.tsv").write_bytes(b"".join(n.encode() + b"\t" + v + b"\n"
                                                 for n, v in VALUES.items()))
    (folder / "values.json").write_text(json.dumps({n: v.decode("latin-1")
                                                    for n, v in VALUES.items()}))
    return {n: v.decode("latin-1") for n, v in VALUES.items()}

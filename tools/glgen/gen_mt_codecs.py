#!/usr/bin/env python3
"""Writes bridges/opengl/mtqueue/mtq_codecs.inc, the command queue's list of
encoders and decoders, from the GL function list (include/gl_functions.inc),
the decoder families (mt_families.txt) and the value counts of pointer
arguments in the Khronos registry (gl.xml).

One line per GL function that gets an encoder or a decoder:

    MT_NOARG(slot, Name)
    MT_SCALAR(slot, Name, (typed parameters), (parameter types), (arguments))
    MT_INPLACE(slot, Name, (typed parameters), (parameter types), (arguments))
    MT_VECTOR(slot, Name, (typed parameters), (leading types), (leading
              arguments), ComponentType, count expression, vector argument)
    MT_RECT(slot, Name, (typed parameters), ComponentType)
    MT_IMMEDIATE(slot, Name, (typed parameters), (parameter types),
                 (arguments), slot of the vector form)

and the same forms with _OWN appended for the encoders written by hand.

The calls that need the client-array logic (the array draws and
ArrayElement), the vectors of no fixed bound and the payload calls are left
out: the application thread answers them after the queue has drained.

The output depends only on the inputs. Usage: gen_mt_codecs.py [--gl-xml
PATH] [--root DIR] [--check]
"""

import argparse
import os
import re
import sys
import xml.etree.ElementTree as ET

DEFAULT_GL_XML = "/usr/share/khronos-api/gl.xml"
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

# Functions whose decoder is generated but whose encoder is written by hand
# (mtq_client_calls.cpp, mtq_array_draws.cpp): they keep client-side shadows,
# or decide from them how the call travels. Their lines take the suffix
# _OWN, and the generic encoder is not made for them.
OWN_ENCODERS = {
    "NewList", "EndList", "DeleteLists", "ListBase", "CallList", "PopAttrib", "Viewport", "Scissor",
    "ClearColor", "ColorMask", "Enable", "Disable", "PixelStorei", "PixelStoref", "ClientActiveTexture",
    "PushClientAttrib", "PopClientAttrib", "VertexPointer", "NormalPointer", "ColorPointer",
    "SecondaryColorPointer", "FogCoordPointer", "IndexPointer", "TexCoordPointer", "EdgeFlagPointer",
    "VertexAttribPointer", "VertexAttribIPointer", "InterleavedArrays", "EnableClientState",
    "DisableClientState", "EnableVertexAttribArray", "DisableVertexAttribArray", "BindBuffer", "BeginQuery",
    "BindVertexArray", "ColorMaski", "ClampColor", "BindFramebuffer", "ClearColorIiEXT", "ClearColorIuiEXT",
    "ArrayObjectATI", "FreeObjectBufferATI", "ArrayElement", "DrawRangeElements", "DrawElementArrayATI",
    "DrawRangeElementArrayATI", "ElementPointerATI", "VariantPointerEXT", "LockArraysEXT", "Begin", "End",
}
CLIENT_ARRAY_CALLS = set()

# Value counts that depend on a parameter name: the expression the encoder
# evaluates (parameter-list commands share the display list's counts).
PNAME_COUNTS = {
    "Fog": "kDlParamFog",
    "Light": "kDlParamLight",
    "LightModel": "kDlParamLightModel",
    "Material": "kDlParamMaterial",
    "TexParameter": "kDlParamTexParameter",
    "TexParameterI": "kDlParamTexParameter",
    "TexEnv": "kDlParamTexEnv",
    "TexGen": "kDlParamTexGen",
    "ColorTableParameter": "kDlParamColorTableParameter",
    "ConvolutionParameter": "kDlParamConvolutionParameter",
}
FIXED_COUNTS = {"PolygonStipple": "128"}
# The variant calls copy four values whatever the variant's type.
for _t in ("b", "s", "i", "f", "d", "ub", "us", "ui"):
    FIXED_COUNTS["Variant%svEXT" % _t] = "4"

LINE = re.compile(r"^GL_FUNC\((\d+), (\w+), ([^,]+), \((.*?)\), \((.*?)\), \((.*?)\), (\d+)\)$")
SUFFIXES = ("ARB", "EXT", "ATI", "NV")


def read_functions(root):
    funcs = []
    with open(os.path.join(root, "include", "gl_functions.inc")) as f:
        for line in f:
            m = LINE.match(line.strip())
            if m:
                funcs.append(
                    dict(slot=int(m.group(1)), name=m.group(2), ret=m.group(3).strip(), params=m.group(4),
                         types=m.group(5), args=m.group(6)))
    return funcs


def read_families(path):
    fam = {}
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                name, family = line.split()
                fam[name] = family
    return fam


def read_lens(gl_xml):
    lens = {}
    root = ET.parse(gl_xml).getroot()
    for c in root.iter("command"):
        proto = c.find("proto/name")
        if proto is None:
            continue
        lens[proto.text] = [p.get("len") for p in c.findall("param")]
    return lens


def split(s):
    return [x.strip() for x in s.split(",")] if s.strip() not in ("", "void") else []


def pointee(t):
    m = re.match(r"const (\w+) \*$", t)
    return m.group(1) if m else None


def count_expr(name, lens):
    base = re.sub(r"(fv|iv|dv|Iiv|Iuiv)$", "", name)
    if name in FIXED_COUNTS:
        return FIXED_COUNTS[name]
    if lens and lens[-1] and re.fullmatch(r"\d+", lens[-1]):
        return lens[-1]
    if base in PNAME_COUNTS:
        return "mtqParamCount(%s, pname)" % PNAME_COUNTS[base]
    if base == "PointParameter":
        return "mtqPointParameterCount(pname)"
    return None


def vector_name(name):
    for s in SUFFIXES:
        if name.endswith(s):
            return name[: -len(s)] + "v" + s
    return name + "v"


def generate(root, gl_xml):
    funcs = read_functions(root)
    fam = read_families(os.path.join(HERE, "mt_families.txt"))
    lens = read_lens(gl_xml)
    by_name = {f["name"]: f for f in funcs}
    out = [
        "// The command queue's encoders and decoders, one line per GL function that",
        "// travels as a packet (see tools/glgen/gen_mt_codecs.py for the forms).",
        "//",
        "// Generated by tools/glgen/gen_mt_codecs.py from include/gl_functions.inc,",
        "// tools/glgen/mt_families.txt and the Khronos registry gl.xml.",
        "// Do not edit: change the inputs and run the script again.",
        "",
    ]
    vectors = {}
    for f in funcs:
        name, family = f["name"], fam.get(f["name"])
        if f["ret"] != "void" or family is None or name in CLIENT_ARRAY_CALLS:
            continue
        types = split(f["types"])
        args = split(f["args"])
        own = "_OWN" if name in OWN_ENCODERS else ""
        if family == "noarg":
            out.append("MT_NOARG%s(%d, %s)" % (own, f["slot"], name))
        elif family == "scalar":
            out.append("MT_SCALAR%s(%d, %s, (%s), (%s), (%s))" % (own, f["slot"], name, f["params"], f["types"], f["args"]))
        elif family == "inplace":
            out.append("MT_INPLACE(%d, %s, (%s), (%s), (%s))" % (f["slot"], name, f["params"], f["types"], f["args"]))
        elif family == "vector":
            if name.startswith("Rect"):
                out.append("MT_RECT(%d, %s, (%s), %s)" % (f["slot"], name, f["params"], pointee(types[0])))
                vectors[name] = (f, [], pointee(types[0]), "4")
                continue
            comp = pointee(types[-1]) if types else None
            count = count_expr(name, lens.get("gl" + name))
            if comp is None or count is None or any(pointee(t) for t in types[:-1]):
                continue
            lead_t, lead_a = types[:-1], args[:-1]
            out.append("MT_VECTOR(%d, %s, (%s), (%s), (%s), %s, %s, %s)" %
                       (f["slot"], name, f["params"], ", ".join(lead_t), ", ".join(lead_a), comp, count, args[-1]))
            vectors[name] = (f, lead_t, comp, count)
    # Immediate forms: separate arguments that make up the vector form's
    # leading scalars and its fixed number of components.
    for f in funcs:
        name = f["name"]
        if name in fam or f["ret"] != "void":
            continue
        v = vectors.get(vector_name(name))
        if not v:
            continue
        vf, lead_t, comp, count = v
        types = split(f["types"])
        if not re.fullmatch(r"\d+", count) or types != lead_t + [comp] * int(count):
            continue
        out.append("MT_IMMEDIATE(%d, %s, (%s), (%s), (%s), %d)" %
                   (f["slot"], name, f["params"], f["types"], f["args"], vf["slot"]))
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--gl-xml", default=DEFAULT_GL_XML)
    ap.add_argument("--root", default=ROOT)
    ap.add_argument("--check", action="store_true", help="fail when the file on disk differs")
    a = ap.parse_args()
    text = generate(a.root, a.gl_xml)
    path = os.path.join(a.root, "bridges", "opengl", "mtqueue", "mtq_codecs.inc")
    if a.check:
        with open(path) as f:
            if f.read() != text:
                print("%s is out of date: run tools/glgen/gen_mt_codecs.py" % path, file=sys.stderr)
                return 1
        return 0
    with open(path, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes include/gl_functions.inc, the X-macro list of the GL name table,
and include/gl_core_names.inc, the core names of the slots that hold a
function under an extension's name.

For every slot of gl_slots.txt the script looks up the command "gl" + name in
the Khronos registry (gl.xml) or, for the few functions the registry does not
know, in extra_signatures.txt, and writes one line

    GL_FUNC(slot, Name, ReturnType, (typed parameters), (parameter types),
            (argument names), argBytes)

argBytes is the size of the arguments under the 32-bit stdcall convention:
4 per integer, enumerant, float and pointer, 8 per double and 64-bit integer.

The pending lists of bridges/opengl/dispatch/pending/ (functions whose immediate,
display-list save or multithread implementation does not exist yet) are
written only when they do not exist: after that they are maintained by hand.

The output depends only on the inputs: running the script again gives the
same bytes. Usage: gen_gl_functions.py [--gl-xml PATH] [--root DIR] [--check]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

DEFAULT_GL_XML = "/usr/share/khronos-api/gl.xml"
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

# Scalar types that take 8 bytes of a 32-bit stack frame.
EIGHT_BYTE_TYPES = {
    "GLdouble", "GLclampd", "GLint64", "GLuint64", "GLint64EXT", "GLuint64EXT",
}

# Parameter names that cannot stand as C++ identifiers in our sources: the
# language's keywords and a few lower-case macros of the platform headers.
CPP_RESERVED = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor",
    "bool", "break", "case", "catch", "char", "char8_t", "char16_t",
    "char32_t", "class", "co_await", "co_return", "co_yield", "compl",
    "concept", "const", "consteval", "constexpr", "constinit", "const_cast",
    "continue", "decltype", "default", "delete", "do", "double",
    "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false",
    "float", "for", "friend", "goto", "if", "inline", "int", "long",
    "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr",
    "operator", "or", "or_eq", "private", "protected", "public", "register",
    "reinterpret_cast", "requires", "return", "short", "signed", "sizeof",
    "static", "static_assert", "static_cast", "struct", "switch", "template",
    "this", "thread_local", "throw", "true", "try", "typedef", "typeid",
    "typename", "union", "unsigned", "using", "virtual", "void", "volatile",
    "wchar_t", "while", "xor", "xor_eq",
    "near", "far", "small", "min", "max",
}

# Slots of the immediate table that hold no function of their own: the
# colour-index forms without effect hold their no-op entry, and the others
# share the implementation of another slot. They get no pending im line.
IMMEDIATE_WITHOUT_OWN = {
    "Indexdv", "Indexf", "Indexfv", "Indexiv", "Indexs", "Indexsv", "Indexub",
    "Indexubv",
    "GetQueryObjectuiv", "GetQueryObjectui64vEXT",
    "VertexAttribI1ui", "VertexAttribI2ui", "VertexAttribI3ui",
    "VertexAttribI4ui", "VertexAttribI1uiv", "VertexAttribI2uiv",
    "VertexAttribI3uiv", "VertexAttribI4iv", "VertexAttribI4uiv",
    "ClearBufferuiv", "ClearBufferfv", "ClearColorIuiEXT",
    "GetLocalConstantBooleanvEXT",
}
# Slots of the save table that share another slot's save function.
SAVE_WITHOUT_OWN = {"CompressedTexSubImage1D"}


def fail(msg):
    sys.stderr.write("gen_gl_functions.py: " + msg + "\n")
    sys.exit(1)


def ensure_gl_xml(path):
    if os.path.exists(path):
        return
    if path == DEFAULT_GL_XML and hasattr(os, "geteuid") and os.geteuid() == 0 \
            and shutil.which("apt-get"):
        sys.stderr.write("gl.xml is missing: installing the khronos-api package\n")
        if subprocess.call(["apt-get", "install", "-y", "khronos-api"]) != 0:
            subprocess.call(["apt-get", "update"])
            subprocess.call(["apt-get", "install", "-y", "khronos-api"])
        if os.path.exists(path):
            return
    fail("%s not found; install it with 'sudo apt-get install khronos-api' "
         "or pass --gl-xml PATH" % path)


def read_slots(path):
    names = []
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                if not re.fullmatch(r"[A-Za-z][A-Za-z0-9_]*", line):
                    fail("%s: bad name %r" % (path, line))
                names.append(line)
    if len(names) != len(set(names)):
        fail("%s: duplicate names" % path)
    return names


def norm_type(text):
    """Spells a C type as 'const GLfloat *', 'const void *const*', 'GLenum'."""
    t = " ".join(text.split())
    t = re.sub(r"\s*\*", " *", t)          # one space before a run of stars
    t = re.sub(r"\* \*", "**", t)
    t = re.sub(r"\*\s+const", "*const", t)
    t = re.sub(r"\*const\s+\*", "*const*", t)
    return t.strip()


def read_registry(root):
    commands = {}
    for cmd in root.find("commands").findall("command"):
        proto = cmd.find("proto")
        name = proto.find("name").text
        full = "".join(proto.itertext()).rstrip()
        if not full.endswith(name):
            fail("odd prototype of " + name)
        ret = norm_type(full[: -len(name)])
        params = []
        for p in cmd.findall("param"):
            pname = p.find("name").text
            full = "".join(p.itertext())
            if not full.rstrip().endswith(pname):
                fail("odd parameter %s of %s" % (pname, name))
            ptype = norm_type(full.rstrip()[: -len(pname)])
            params.append((ptype, pname))
        commands[name] = (ret, params)
    return commands


def read_core_names(root, slots):
    """(core name, slot name, major, minor) for every slot whose registry
    command is an alias of a core GL command that is no slot of its own, with
    the first GL version that has it; in slot order."""
    aliases = {}
    for cmd in root.find("commands").findall("command"):
        alias = cmd.find("alias")
        if alias is not None:
            aliases[cmd.find("proto").find("name").text] = alias.get("name")
    versions = {}
    for feature in root.findall("feature"):
        if feature.get("api") != "gl":
            continue
        major, minor = (int(x) for x in feature.get("number").split("."))
        for req in feature.findall("require"):
            for cmd in req.findall("command"):
                name = cmd.get("name")
                if name not in versions or versions[name] > (major, minor):
                    versions[name] = (major, minor)
    own = {"gl" + name for name in slots}
    names = []
    for name in slots:
        core = aliases.get("gl" + name)
        if core and core not in own and core in versions:
            names.append((core[2:], name) + versions[core])
    return names


def read_extras(path):
    extras = {}
    with open(path, encoding="ascii") as f:
        for lineno, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            m = re.fullmatch(r"(.+?)\b(gl[A-Za-z0-9_]+)\s*\((.*)\)\s*;", line)
            if not m:
                fail("%s:%d: cannot parse %r" % (path, lineno, line))
            ret, name, plist = norm_type(m.group(1)), m.group(2), m.group(3).strip()
            params = []
            if plist and plist != "void":
                for part in plist.split(","):
                    pm = re.fullmatch(r"(.+?)([A-Za-z_][A-Za-z0-9_]*)", part.strip())
                    if not pm:
                        fail("%s:%d: cannot parse parameter %r" % (path, lineno, part))
                    params.append((norm_type(pm.group(1)), pm.group(2)))
            if name in extras:
                fail("%s:%d: %s given twice" % (path, lineno, name))
            extras[name] = (ret, params)
    return extras


def arg_bytes(params):
    total = 0
    for ptype, _ in params:
        if "*" in ptype:
            total += 4
        else:
            base = ptype.replace("const", "").strip()
            total += 8 if base in EIGHT_BYTE_TYPES else 4
    return total


def safe_name(pname, type_names):
    name = pname
    while name in CPP_RESERVED or name in type_names:
        name += "_"
    return name


def func_line(slot, name, ret, params):
    if params:
        type_names = {re.sub(r"[^A-Za-z0-9_]", " ", t).split()[-1] for t, _ in params}
        names = [safe_name(n, type_names) for _, n in params]
        typed = ", ".join(t + ("" if t.endswith("*") else " ") + n
                          for (t, _), n in zip(params, names))
        types = ", ".join(t for t, _ in params)
        args = ", ".join(names)
    else:
        typed, types, args = "void", "void", ""
    return "GL_FUNC(%d, %s, %s, (%s), (%s), (%s), %d)" % (
        slot, name, ret, typed, types, args, arg_bytes(params))


INC_HEADER = """\
// The GL name table as an X-macro list, one line per slot:
//   GL_FUNC(slot, Name, ReturnType, (typed parameters), (parameter types),
//           (argument names), argBytes)
// argBytes: argument bytes under the 32-bit stdcall convention (4 per integer,
// enumerant, float and pointer; 8 per double and 64-bit integer).
//
// Generated by tools/glgen/gen_gl_functions.py from tools/glgen/gl_slots.txt,
// the Khronos registry gl.xml and tools/glgen/extra_signatures.txt.
// Do not edit: change the inputs and run the script again.
"""

CORE_HEADER = """\
// The core names of GL functions that a slot holds under an extension's name,
// one line per name:
//   GL_CORE_NAME(CoreName, SlotName, major, minor)
// major.minor: the first GL version whose core has CoreName.
//
// Generated by tools/glgen/gen_gl_functions.py from tools/glgen/gl_slots.txt
// and the Khronos registry gl.xml (the aliases of its commands).
// Do not edit: change the inputs and run the script again.
"""

PENDING_HEADER = """\
// {what} that do not exist yet, in GL_FUNC form (see gl_functions.inc).
// {effect}
// Written once by tools/glgen/gen_gl_functions.py; maintained by hand since:
// whoever implements {prefix}<Name> deletes that function's line here, so that
// a missing or doubled implementation is a link error.
"""


def write_if_changed(path, text, check):
    old = None
    if os.path.exists(path):
        with open(path, encoding="ascii") as f:
            old = f.read()
    if old == text:
        return True
    if check:
        sys.stderr.write("%s is out of date\n" % path)
        return False
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    print("wrote " + path)
    return True


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--gl-xml", default=DEFAULT_GL_XML)
    ap.add_argument("--root", default=ROOT, help="repository root")
    ap.add_argument("--check", action="store_true",
                    help="only report whether the output is up to date")
    a = ap.parse_args()

    ensure_gl_xml(a.gl_xml)
    slots = read_slots(os.path.join(HERE, "gl_slots.txt"))
    root = ET.parse(a.gl_xml).getroot()
    registry = read_registry(root)
    extras = read_extras(os.path.join(HERE, "extra_signatures.txt"))

    lines = []
    unused_extras = set(extras)
    for slot, name in enumerate(slots):
        cname = "gl" + name
        if cname in registry:
            ret, params = registry[cname]
            unused_extras.discard(cname)
        elif cname in extras:
            ret, params = extras[cname]
            unused_extras.discard(cname)
        else:
            fail("no signature for %s: add it to extra_signatures.txt" % cname)
        lines.append((name, func_line(slot, name, ret, params)))
    if unused_extras:
        sys.stderr.write("note: extra signatures not needed: %s\n"
                         % ", ".join(sorted(unused_extras)))

    body = "\n".join(l for _, l in lines) + "\n"
    ok = write_if_changed(os.path.join(a.root, "include", "gl_functions.inc"),
                          INC_HEADER + "\n" + body, a.check)
    core = "".join("GL_CORE_NAME(%s, %s, %d, %d)\n" % c for c in read_core_names(root, slots))
    ok = write_if_changed(os.path.join(a.root, "include", "gl_core_names.inc"),
                          CORE_HEADER + "\n" + core, a.check) and ok

    pending_dir = os.path.join(a.root, "bridges", "opengl", "dispatch", "pending")
    pending = [
        ("im_pending.inc", "im", "Immediate implementations",
         "Each gets a typed no-op returning 0 in immediate_table.cpp.",
         IMMEDIATE_WITHOUT_OWN),
        ("sv_pending.inc", "sv", "Display-list save functions",
         "Each gets a typed no-op returning 0 in save_table.cpp.",
         SAVE_WITHOUT_OWN),
        ("mt_pending.inc", "mt", "Multithread encoders",
         "Each forwards to the client stub gl<Name> in mt_client_table.cpp.",
         set()),
    ]
    for fname, prefix, what, effect, skip in pending:
        path = os.path.join(pending_dir, fname)
        if os.path.exists(path):
            continue
        if a.check:
            sys.stderr.write("%s is missing\n" % path)
            ok = False
            continue
        os.makedirs(pending_dir, exist_ok=True)
        text = PENDING_HEADER.format(what=what, effect=effect, prefix=prefix) + "\n"
        text += "\n".join(l for n, l in lines if n not in skip) + "\n"
        write_if_changed(path, text, False)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Built-in highlight words of the 30 built-in configurations.

  python3 tools/gen_hilite.py collect   gathers the word lists from sources on
      this machine (Vim syntax files, Pygments, the JDK, Node, Perl, Python,
      the HTML entity list and the editor's own script constants) into
      tools/hilite_words.tsv, the committed data file;
  python3 tools/gen_hilite.py [pack]    packs tools/hilite_words.tsv into
      core/runtime/config/hilite_builtin_data.cpp (front-coded tables).

TSV columns: configuration number, list (case, nocase, regex), attribute
byte (bits 0-3 colour, 4 whole word, 5 rest of line, 6 inside tags), word.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TSV = os.path.join(ROOT, "tools", "hilite_words.tsv")
OUT = os.path.join(ROOT, "core", "runtime", "config", "hilite_builtin_data.cpp")

NAMES = ["x86 Assembler", "Bat", "C++", "C#", "CSS", "Orvane Syntax", "HTML", "Ini", "PHP", "Java",
         "JavaScript", "JavaScript for Orvane", "Perl", "Python", "Ruby", "Script", "SQL", "Text", "XML",
         "VBScript", "VBScript for Orvane", "Pascal", "JSP", "PerlScript", "Windows Script", "TeX", "RHTML",
         "Markdown", "ovCompare", "JSON"]
# Word counts per configuration: (match case, ignore case, regular expression).
COUNTS = {0: (8, 353, 0), 1: (2, 17, 0), 2: (133, 0, 0), 3: (77, 0, 0), 4: (0, 180, 0), 5: (0, 25, 0),
          6: (0, 439, 0), 7: (1, 0, 0), 8: (0, 5760, 0), 9: (4052, 0, 0), 10: (143, 0, 0), 11: (1069, 0, 0),
          12: (246, 0, 0), 13: (177, 0, 91), 14: (233, 0, 0), 16: (0, 687, 0), 18: (17, 0, 0),
          19: (2, 975, 0), 20: (7, 1240, 0), 21: (0, 99, 0), 22: (765, 0, 0), 23: (294, 0, 0),
          24: (2, 29, 29), 25: (724, 0, 0), 26: (233, 0, 0), 28: (0, 0, 5), 29: (3, 0, 0)}

WORD, REST, TAG = 0x10, 0x20, 0x40

# ---------------------------------------------------------------- sources

VIM = "/usr/share/vim/vim90/syntax/"
VIM_OPTS = {"contained", "skipwhite", "skipnl", "skipempty", "transparent", "display", "fold", "extend",
            "excludenl", "keepend", "oneline", "concealends", "conceal"}


def vim_words(name):
    words = set()
    try:
        text = open(VIM + name + ".vim", encoding="latin-1").read()
    except OSError:
        return words
    text = re.sub(r"\n\s*\\", " ", text)
    for line in text.splitlines():
        m = re.match(r"\s*sy(?:n(?:tax)?)?\s+keyword\s+(\S+)\s+(.*)", line)
        if not m:
            continue
        for w in m.group(2).split():
            if w.startswith('"'):
                break
            if w in VIM_OPTS or "=" in w:
                continue
            w = w.replace("[", "").replace("]", "")
            if w and all(32 < ord(c) < 127 for c in w):
                words.add(w)
    return words


def pygments_module(name):
    import importlib
    return importlib.import_module("pygments.lexers." + name)


def php_functions():
    mod = pygments_module("_php_builtins")
    return {f for funcs in mod.MODULES.values() for f in funcs}


def java_classes():
    jmods = "/usr/lib/jvm/java-17-openjdk-amd64/jmods"
    names = set()
    for f in sorted(os.listdir(jmods)):
        if not f.startswith("java."):
            continue
        out = subprocess.run(["jmod", "list", os.path.join(jmods, f)], capture_output=True, text=True).stdout
        for line in out.splitlines():
            if re.match(r"classes/(javax?|org/w3c|org/xml|org/ietf)/", line) and "$" not in line and line.endswith(".class"):
                name = line.rsplit("/", 1)[1][:-6]
                if name not in ("module-info", "package-info"):
                    names.add(name)
    return names


def java_methods():
    classes = ["java.lang.Object", "java.lang.String", "java.lang.Math", "java.lang.System", "java.lang.Integer",
               "java.lang.StringBuilder", "java.lang.Thread", "java.util.List", "java.util.Map",
               "java.util.Collection", "java.util.Collections", "java.util.Arrays", "java.io.File",
               "java.io.InputStream", "java.io.OutputStream", "java.util.stream.Stream"]
    out = subprocess.run(["javap", "-public"] + classes, capture_output=True, text=True).stdout
    return set(re.findall(r"\b([a-z]\w*)\(", out))


def node_names():
    script = r"""const s=new Set();const add=o=>{try{for(const k of Object.getOwnPropertyNames(o))
    if(/^[A-Za-z_$][\w$]*$/.test(k))s.add(k)}catch(e){}};add(globalThis);
    for(const k of Object.getOwnPropertyNames(globalThis)){let v;try{v=globalThis[k]}catch(e){continue}
    if(v&&(typeof v==='function'||typeof v==='object')){add(v);if(v.prototype)add(v.prototype)}}
    console.log([...s].join('\n'))"""
    out = subprocess.run(["node", "-e", script], capture_output=True, text=True).stdout
    return set(out.split())


def perl_functions():
    out = subprocess.run(["perl", "-MPod::Functions", "-e", "print join qq(\\n), keys %Type"],
                         capture_output=True, text=True).stdout
    return {w for w in out.split() if re.fullmatch(r"[a-z_]\w*", w)}


def python_words():
    import builtins
    import keyword
    return set(keyword.kwlist) | set(keyword.softkwlist) | {n for n in dir(builtins) if not n.startswith("__")}


def entity_names():
    import html.entities
    return {k[:-1] for k in html.entities.html5 if k.endswith(";") and k[:-1].isalpha()}


def script_constants():
    """The macro object model's script constants, kept as a list beside this generator."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "script_constants.txt")
    with open(path, encoding="utf-8") as f:
        return {line.strip() for line in f if line.strip() and not line.startswith("#")}


# ---------------------------------------------------------------- lists

JS_KEYWORDS = ("await break case catch class const continue debugger default delete do else export extends "
               "false finally for function if import in instanceof let new null return static super switch this "
               "throw true try typeof undefined var void while with yield async of get set").split()
JAVA_KEYWORDS = ("abstract assert boolean break byte case catch char class const continue default do double else "
                 "enum extends false final finally float for goto if implements import instanceof int interface long "
                 "native new null package private protected public return short static strictfp super switch "
                 "synchronized this throw throws transient true try void volatile while var record sealed permits "
                 "yield").split()
CPP_WORDS = ("__alignof __asm __based __cdecl __declspec __except __fastcall __finally __forceinline __inline "
             "__int16 __int32 __int64 __int8 __leave __stdcall __try __uuidof").split()
JSP_WORDS = ["<%@", "<%!", "<%=", "<%--", "--%>", "jsp:forward", "jsp:getProperty", "jsp:include", "jsp:param",
             "jsp:plugin", "jsp:setProperty", "jsp:useBean", "request", "response", "session", "application",
             "pageContext", "out", "config", "page", "exception"]
TEX_CORE = ("begin end documentclass usepackage section subsection subsubsection paragraph chapter part title "
            "author date maketitle tableofcontents label ref pageref cite bibliography bibliographystyle item "
            "emph textbf textit texttt textrm textsf textsc underline footnote caption includegraphics newcommand "
            "renewcommand newenvironment def let edef gdef xdef relax par hbox vbox vtop hskip vskip hspace vspace "
            "kern penalty hfill vfill newline linebreak pagebreak newpage clearpage input include frac sqrt sum "
            "prod int left right quad qquad mathrm mathbf mathit mathcal mathbb text matrix over atop choose "
            "expandafter noexpand csname endcsname the number romannumeral uppercase lowercase string catcode "
            "count dimen skip toks advance multiply divide global long outer if ifx ifnum ifdim ifcase else fi or "
            "loop repeat halign valign cr noalign omit span tabskip hrule vrule leaders copy box setbox wd ht dp "
            "raise lower moveleft moveright special write immediate openout closeout openin closein read message "
            "errmessage jobname font fontname char mathchar delimiter accent mathaccent displaystyle textstyle "
            "scriptstyle scriptscriptstyle limits nolimits").split()
VB_CASE = ["#Const", "#If"]
VBOV_CASE = ["#Const", "#If", "#Else", "#ElseIf", "#End", "Rem", "'"]


def spread(pool, n, must=()):
    """The `must` words, then n of the pool's words evenly spread over its sorted order."""
    chosen = list(dict.fromkeys(w for w in must if all(32 < ord(c) < 127 for c in w)))
    rest = sorted(w for w in set(pool) - set(chosen) if all(32 < ord(c) < 127 for c in w) and len(w) < 100)
    need = n - len(chosen)
    if need < 0 or need > len(rest):
        raise SystemExit(f"cannot pick {n} words: {len(chosen)} fixed, {len(rest)} in the pool")
    picked = [rest[(i * len(rest)) // need] for i in range(need)] if need else []
    return chosen + picked


def lower_unique(words):
    return {w.lower() for w in words}


def collect():
    vim = {n: vim_words(n) for n in ("nasm", "masm", "dosbatch", "c", "cpp", "cs", "css", "html", "php", "java",
                                     "javascript", "python", "mysql", "plsql", "vb", "pascal", "sqlanywhere")}
    node = node_names()
    ov_consts = script_constants()
    java = java_classes() | java_methods()
    perl = perl_functions()
    py = python_words()
    rows = []

    def add(kind, lst, attr, words):
        if lst == "nocase" and any(w != w.lower() for w in words):
            raise SystemExit(f"{NAMES[kind]}: ignore-case words must be lower case")
        rows.extend((kind, lst, attr, w) for w in words)

    add(0, "case", WORD | 6, spread(["%define", "%include", "%macro", "%endmacro", "%if", "%endif", "%else",
                                     "%ifdef"], 8))
    add(0, "nocase", WORD | 3, spread(lower_unique(vim["nasm"] | vim["masm"]) - {"%define"}, 353))
    add(1, "case", REST | 1, ["::", "@"])
    add(1, "nocase", WORD | 3, spread(["call", "cd", "cls", "copy", "del", "echo", "else", "endlocal", "errorlevel",
                                       "exist", "exit", "for", "goto", "if", "not", "pause", "rem"], 17))
    cpp_pool = {w for w in vim["c"] | vim["cpp"] if re.fullmatch(r"[a-z][a-z0-9_]*", w)}
    add(2, "case", REST | 1, ["#"])
    add(2, "case", WORD | 3, spread(cpp_pool, 132, CPP_WORDS))
    add(3, "case", WORD | 3, spread({w for w in vim["cs"] if re.fullmatch(r"[a-z]\w*", w)}, 77))
    add(4, "nocase", WORD | 3, spread(lower_unique(vim["css"]), 180))
    add(5, "nocase", WORD | 3, spread(["align", "attribute", "bold", "bracket", "case", "color", "comment",
                                       "delimiter", "end", "escape", "extension", "font", "highlight", "indent",
                                       "italic", "keyword", "line", "name", "outline", "quote", "regex", "script",
                                       "start", "tag", "word"], 25))
    html = lower_unique(vim["html"]) | lower_unique("&" + e + ";" for e in sorted(entity_names())[:400])
    add(6, "nocase", WORD | TAG | 5, spread(html, 439))
    add(7, "case", REST | 1, ["["])
    php_keywords = ("abstract and array as break callable case catch class clone const continue declare default do "
                    "echo else elseif empty enddeclare endfor endforeach endif endswitch endwhile enum eval exit "
                    "extends final finally fn for foreach function global goto if implements include include_once "
                    "instanceof insteadof interface isset list match namespace new or print private protected "
                    "public readonly require require_once return static switch throw trait try unset use var while "
                    "xor yield __class__ __dir__ __file__ __function__ __line__ __method__ __namespace__ __trait__ "
                    "$_get $_post $_request $_server $_session $_cookie $_files $_env $globals $this").split()
    # Documents of this configuration embed HTML, so its words count too.
    php_pool = lower_unique(php_functions() | vim["php"]) | set(php_keywords) | lower_unique(vim["html"])
    add(8, "nocase", WORD | 3, spread(php_pool, 5760, php_keywords))
    add(9, "case", WORD | 3, spread(java | set(JAVA_KEYWORDS), 4052, JAVA_KEYWORDS))
    js_core = set(JS_KEYWORDS) | {w for w in vim["javascript"] if re.fullmatch(r"\w+", w)}
    add(10, "case", WORD | 3, spread(js_core | node, 143, JS_KEYWORDS))
    add(11, "case", WORD | 3, spread(node | ov_consts | js_core, 1069, JS_KEYWORDS + sorted(ov_consts)))
    perl_words = ("use no my our local sub package require foreach unless until elsif last next redo return "
                  "BEGIN END __END__ __DATA__ __FILE__ __LINE__ __PACKAGE__ STDIN STDOUT STDERR ARGV ENV INC "
                  "AUTOLOAD DESTROY SUPER UNIVERSAL can isa VERSION lt gt le ge eq ne cmp and or not xor qw qq "
                  "qr").split()
    add(12, "case", WORD | 3, spread(perl | set(perl_words), 246, perl_words))
    add(13, "case", WORD | 3, spread(py, 177))
    funcs = sorted(n for n in py if n.islower() and n.isidentifier() and n not in ("print",))[:90] + ["print"]
    add(13, "regex", 4, [r"\b" + f + r"(?=\s*\()" for f in funcs])
    ruby = ("BEGIN END alias and begin break case class def defined? do else elsif end ensure false for if in "
            "module next nil not or redo rescue retry return self super then true undef unless until when while "
            "yield __FILE__ __LINE__ __method__ require require_relative include extend attr_accessor attr_reader "
            "attr_writer private protected public raise puts print p lambda proc loop catch throw").split()
    ruby_pool = set(ruby) | {w for w in node if w.islower()}
    add(14, "case", WORD | 3, spread(ruby_pool, 233, ruby))
    add(26, "case", WORD | 3, spread(ruby_pool, 233, ruby))
    sql = lower_unique(vim["mysql"] | vim["plsql"] | vim["sqlanywhere"])
    add(16, "nocase", WORD | 3, spread({w for w in sql if re.fullmatch(r"[a-z_]\w*", w)}, 687))
    add(18, "case", 5, ["<?xml", "?>", "<![CDATA[", "]]>", "<!DOCTYPE", "<!ELEMENT", "<!ATTLIST", "<!ENTITY",
                        "xmlns", "xml:lang", "xml:space", "encoding", "version", "standalone", "xsl:template",
                        "xsl:value-of", "xsl:for-each"])
    vb = lower_unique(w for w in vim["vb"] if re.fullmatch(r"[A-Za-z_]\w*", w))
    add(19, "case", REST | 1, VB_CASE)
    add(19, "nocase", WORD | 3, spread(vb, 975))
    add(20, "case", REST | 1, VBOV_CASE)
    add(20, "nocase", WORD | 3, spread(vb | lower_unique(ov_consts), 1240, sorted(lower_unique(ov_consts))))
    add(21, "nocase", WORD | 3, spread(lower_unique(w for w in vim["pascal"] if w.isidentifier()), 99))
    add(22, "case", WORD | 3, spread(java | set(JAVA_KEYWORDS), 744, JAVA_KEYWORDS))
    add(22, "case", 6, JSP_WORDS)
    asp = ["PerlScript", "WScript", "Response", "Request", "Server", "Session", "Application", "ObjectContext",
           "Write", "CreateObject", "Redirect", "Form", "QueryString", "Cookies", "ServerVariables", "Echo",
           "Item", "Count", "Add", "Remove", "Exists", "Keys", "Items", "Quit", "Arguments", "Shell", "Run", "Exec",
           "RegRead", "RegWrite", "FileSystemObject", "OpenTextFile", "ReadLine", "WriteLine", "Close",
           "AtEndOfStream", "Popup", "Sleep", "ScriptFullName", "ScriptName", "StdIn", "StdOut", "StdErr",
           "Environment", "SpecialFolders", "Network", "MapNetworkDrive", "UserName", "ComputerName"]
    add(23, "case", WORD | 3, spread(perl | set(perl_words) | set(asp), 294, perl_words + asp))
    add(24, "case", REST | 1, ["<!--", "-->"])
    wsf = ["job", "script", "object", "reference", "resource", "runtime", "named", "unnamed", "description",
           "example", "package", "usage", "comment", "language", "src"]
    add(24, "nocase", WORD | TAG | 5, spread(wsf + ["id", "progid", "classid", "events", "guid", "version", "type",
                                                    "helpstring", "required", "many", "name", "error", "debug",
                                                    "true"], 29))
    regs = [r"<" + e + r"\b" for e in wsf] + [r"</" + e + r">" for e in wsf]
    add(24, "regex", 5, sorted(regs)[:29])
    tex = ["\\" + w for w in TEX_CORE] + ["\\" + e for e in entity_names() if e.islower() and len(e) > 1]
    add(25, "case", 3, spread(tex, 724, ["\\" + w for w in TEX_CORE]))
    add(28, "regex", REST | 2, [r"^<<<<<<< .*", r"^=======$", r"^>>>>>>> .*", r"^@@ .* @@", r"^\+\+\+ .*"])
    add(29, "case", WORD | 3, ["true", "false", "null"])
    with open(TSV, "w", newline="\n") as f:
        f.write("# configuration\tlist\tattribute\tword (generated by tools/gen_hilite.py collect)\n")
        for kind, lst, attr, word in rows:
            f.write(f"{kind}\t{lst}\t{attr}\t{word}\n")
    print(f"{TSV}: {len(rows)} words")


# ---------------------------------------------------------------- packing

def read_tsv():
    lists = {}
    for line in open(TSV, encoding="utf-8"):
        if line.startswith("#"):
            continue
        kind, lst, attr, word = line.rstrip("\n").split("\t", 3)
        lists.setdefault((int(kind), lst), {})[word] = int(attr)
    return lists


def front_code(words):
    out = bytearray()
    prev = b""
    for word, attr in words:
        data = word.encode("latin-1")
        share = 0
        while share < min(len(prev), len(data), 255) and prev[share] == data[share]:
            share += 1
        out += bytes([share]) + data[share:] + b"\0" + bytes([attr])
        prev = data
    return bytes(out)


def pack():
    lists = read_tsv()
    lines = ["// Generated by tools/gen_hilite.py from tools/hilite_words.tsv; do not edit.",
             '#include "core/runtime/config/hilite_builtin_data.h"', "", "namespace ov::detail {", "", "namespace {"]
    tables = {"case": [], "nocase": [], "regex": []}
    for kind in range(30):
        for lst, (i) in (("case", 0), ("nocase", 1), ("regex", 2)):
            want = COUNTS.get(kind, (0, 0, 0))[i]
            words = sorted(lists.get((kind, lst), {}).items(), key=lambda kv: kv[0].encode("latin-1"))
            if len(words) != want:
                raise SystemExit(f"{NAMES[kind]} {lst}: {len(words)} words, expected {want}")
            if not words:
                tables[lst].append("    {nullptr, 0, 0},")
                continue
            data = front_code(words)
            name = f"k{kind}_{lst}"
            lines.append(f"const unsigned char {name}[] = {{")
            for j in range(0, len(data), 24):
                lines.append("    " + ", ".join(str(b) for b in data[j:j + 24]) + ",")
            lines.append("};")
            tables[lst].append(f"    {{{name}, {len(words)}, {len(data)}}},  // {NAMES[kind]}")
    lines += ["", "} // namespace", ""]
    for lst, table in (("Case", "case"), ("NoCase", "nocase"), ("Regex", "regex")):
        lines.append(f"const CPackedHiliteWords aPackedHW{lst}[BuiltInConfigCount] = {{")
        lines += tables[table]
        lines.append("};")
        lines.append("")
    lines += ["} // namespace ov::detail", ""]
    with open(OUT, "w", newline="\n") as f:
        f.write("\n".join(lines))
    print(f"{OUT}: written")


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "collect":
        collect()
    else:
        pack()

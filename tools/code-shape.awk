# The measuring part of tools/code-shape.sh: reads each C++ file whole and
# prints the functions over `limit` lines and the files over `file_limit`.
# POSIX awk (mawk and gawk alike).

FNR == 1 && NR > 1 { measure(reading, text, lines) }
FNR == 1 { reading = FILENAME; text = ""; lines = 0 }
{ text = text $0 "\n"; lines++ }
END { if (NR > 0) measure(reading, text, lines) }

function is_word(c) { return c ~ /[A-Za-z0-9_]/ }

# The head as a function's name: the name before the parameter list whose
# ")" ends the head, with the classes and namespaces around it.
function function_name(h,    i, d, c, before, at, name) {
    # A constructor's initializer list is not part of the name.
    if (match(h, /\)[^;{}()]*[^:]:[^:]/)) h = substr(h, 1, RSTART)
    sub(/[ \t]+$/, "", h)
    d = 0
    for (i = length(h); i > 0; i--) {
        c = substr(h, i, 1)
        if (c == ")") d++
        else if (c == "(" && --d == 0) break
    }
    before = substr(h, 1, i - 1)
    sub(/[ \t]+$/, "", before)
    gsub(/[ \t]*::[ \t]*/, "::", before)
    if (match(before, /operator[ \t]*(\(\)|\[\]|[^A-Za-z0-9_ \t(]+)$/)) {
        at = substr(before, 1, RSTART - 1)
        name = substr(before, RSTART, RLENGTH)
        if (match(at, /[A-Za-z_][A-Za-z0-9_:]*::$/)) name = substr(at, RSTART, RLENGTH) name
    } else if (before ~ /\]$/) {
        # A lambda outside any function: the name it is given, if any.
        name = "(lambda)"
        if (match(before, /[A-Za-z_][A-Za-z0-9_]*[ \t]*=[ \t]*\[[^]]*\]$/)) {
            name = substr(before, RSTART, RLENGTH)
            sub(/[ \t]*=.*/, "", name)
        }
    } else if (match(before, /~?[A-Za-z_][A-Za-z0-9_]*(::~?[A-Za-z_][A-Za-z0-9_]*)*$/)) {
        # (no blank inside the repeated group: mawk 1.3.4 then matches nothing)
        name = substr(before, RSTART, RLENGTH)
    } else {
        name = "(function)"
    }
    return scope_prefix() name
}

function scope_prefix(    k, p) {
    p = ""
    for (k = 1; k <= sp; k++) if (scope_name[k] != "") p = p scope_name[k] "::"
    return p
}

# What a "{" outside any function opens, from the head before it:
# "namespace", "class", "function" or "other" (an initializer, an enum).
function head_kind(h,    t) {
    t = h
    gsub(/[ \t]+/, " ", t)
    sub(/^ /, "", t); sub(/ $/, "", t)
    if (t ~ /(^|[^A-Za-z0-9_])namespace( |$)/) return "namespace"
    if (t ~ /^extern ""$/) return "namespace"
    if (t ~ /(^|[^A-Za-z0-9_])enum( |$)/) return "other"
    # Trailing words after the parameter list: const, noexcept, override, a
    # trailing return type.
    while (1) {
        if (sub(/ ?(const|noexcept|override|final|mutable|volatile|&&|&)$/, "", t)) continue
        if (sub(/ ?noexcept ?\([^()]*\)$/, "", t)) continue
        if (sub(/ ?->[^()]*$/, "", t)) continue
        break
    }
    if (t ~ /\)$/) return "function"
    # A constructor's initializer list: the body follows the last initializer.
    if (t ~ /\)[^;{}()]*[^:]:[^:]/ && t ~ /[)}]$/) return "function"
    if (t ~ /(^|[^A-Za-z0-9_])(class|struct|union)( |$)/ && t !~ /=/) return "class"
    return "other"
}

function class_name(h,    t) {
    t = h
    gsub(/[ \t]+/, " ", t)
    if (!match(t, /(class|struct|union) ([A-Za-z_][A-Za-z0-9_]* )*[A-Za-z_][A-Za-z0-9_]*/)) return ""
    t = substr(t, RSTART, RLENGTH)
    sub(/^(class|struct|union) /, "", t)
    # "struct alignas(8) T final" keeps T: the last word before a base list.
    sub(/ (final)$/, "", t)
    sub(/.* /, "", t)
    return t
}

function namespace_name(h,    t) {
    t = h
    gsub(/[ \t]+/, " ", t)
    if (!match(t, /namespace [A-Za-z_][A-Za-z0-9_:]*/)) return ""
    t = substr(t, RSTART, RLENGTH)
    sub(/^namespace /, "", t)
    return t
}

# Where the string or character literal opened at i ends: its closing quote q;
# the character before the line end when it is not closed on its line.
function literal_end(s, i, q,    k, c, n) {
    n = length(s)
    for (k = i + 1; k <= n; k++) {
        c = substr(s, k, 1)
        if (c == "\\") k++
        else if (c == q) return k
        else if (c == "\n") return k - 1
    }
    return n
}

function add_head(piece) {
    if (head == "" && piece ~ /^[ \t]*$/) return
    if (head == "") head_line = line
    head = head piece
}

# The state of the file being read: its text s of n characters at position i
# on line `line`; the identifier or number being read (word); inside a body
# (a function's or an initializer's) at brace depth `depth`, or else the head
# read since the last ";", "{" or "}" outside any function.
function measure(name, text, total) {
    if (total > file_limit) printf "%s: %d lines (limit %d)\n", name, total, file_limit
    file = name; s = text; n = length(s)
    line = 1; sp = 0; head = ""; head_line = 1; word = ""; in_body = 0; depth = 0
    at_line_start = 1
    unbalanced = 0
    for (i = 1; i <= n; i++) {
        c = substr(s, i, 1)
        if (!passed_over(c)) read_code(c)
    }
    # Braces that do not pair up: the measures of this file cannot be trusted.
    if (unbalanced || in_body || sp > 0)
        printf "%s:%d: the braces do not pair up here; the file is not measured right\n", file, unbalanced ? unbalanced : line
}

# Skips what is no code at i (blanks that start a line, a preprocessor line, a
# comment, a literal) and counts its lines; true when it did.
function passed_over(c,    j, next2) {
    if (c == "\n") {
        line++; at_line_start = 1; word = ""
        if (!in_body) add_head(" ")
        return 1
    }
    if (at_line_start && (c == " " || c == "\t")) return 1
    if (at_line_start && c == "#") {
        # A preprocessor line, with its continuations.
        while (i <= n) {
            j = index(substr(s, i), "\n")
            if (j == 0) { i = n; break }
            i += j - 1
            if (substr(s, i - 1, 1) != "\\") break
            line++; i++
        }
        i--
        return 1
    }
    at_line_start = 0
    next2 = substr(s, i, 2)
    if (next2 == "//") {
        j = index(substr(s, i), "\n")
        i = j ? i + j - 2 : n
        return 1
    }
    if (next2 == "/*") {
        j = index(substr(s, i + 2), "*/")
        pass_to(j ? i + j + 2 : n, " ")
        return 1
    }
    if (c == "\"") {
        if (word ~ /^(u8|u|U|L)?R$/) raw_string()
        else pass_to(literal_end(s, i, "\""), "\"\"")
        return 1
    }
    if (c == "'") {
        if (word != "" && word ~ /^[0-9]/) return 0  # a digit separator: 1'000
        pass_to(literal_end(s, i, "'"), "''")
        return 1
    }
    return 0
}

# A raw string: R"delim( ... )delim".
function raw_string(    j, delim, finish) {
    j = index(substr(s, i + 1), "(")
    delim = substr(s, i + 1, j - 1)
    finish = index(substr(s, i + j + 1), ")" delim "\"")
    pass_to(finish ? i + j + finish + length(delim) + 1 : n, "\"\"")
}

# Moves on to `last`, counting the lines passed; `stands_for` goes into the head.
function pass_to(last, stands_for,    chunk) {
    chunk = substr(s, i, last - i + 1)
    line += gsub(/\n/, "", chunk)
    i = last
    if (!in_body) add_head(stands_for)
    word = ""
}

function read_code(c,    kind) {
    if (is_word(c) || (c == "'" && word != "")) word = word c
    else word = ""
    if (in_body) {
        if (c == "{") depth++
        else if (c == "}" && --depth == 0) body_end()
        return
    }
    if (c == "{") {
        kind = head_kind(head)
        if (kind == "namespace" || kind == "class") {
            scope_name[++sp] = kind == "class" ? class_name(head) : namespace_name(head)
            head = ""
        } else {
            in_body = 1; depth = 1; body_kind = kind
            if (kind == "function") { start = head_line; fname = function_name(head) }
        }
    } else if (c == "}") {
        if (sp > 0) sp--
        else if (!unbalanced) unbalanced = line
        head = ""
    } else if (c == ";") {
        head = ""
    } else {
        add_head(c)
    }
}

function body_end() {
    in_body = 0
    if (body_kind == "function") {
        if (line - start + 1 > limit)
            printf "%s:%d: %s is %d lines (limit %d)\n", file, start, fname, line - start + 1, limit
        head = ""
    } else {
        add_head("{}")  # an initializer inside a head: a constructor's member{...}
    }
}

#!/usr/bin/env bash
# tools/code-shape.sh on a file whose measures are known
# (tests/data/code_shape/shapes.cpp): braces in comments, strings, character
# literals, raw strings and preprocessor lines; digit separators; a lambda
# inside a function and one outside; a constructor's initializer list with
# braces; an operator; enums and tables, which are no functions; braces that
# do not pair up.
# Usage: code_shape.sh PATH/TO/code-shape.sh PATH/TO/tests/data/code_shape
set -u
tool=$1
cd "$2" || exit 1
fail=0

out=$(bash "$tool" --function-lines 5 --file-lines 60 .)
rc=$?
want="./shapes.cpp: 68 lines (limit 60)
./shapes.cpp:10: shapes::Six is 6 lines (limit 5)
./shapes.cpp:25: shapes::Raw is 6 lines (limit 5)
./shapes.cpp:36: shapes::TShape::TShape is 6 lines (limit 5)
./shapes.cpp:43: shapes::TShape::operator== is 6 lines (limit 5)
./shapes.cpp:52: shapes::Lambda is 6 lines (limit 5)"
if [ "$rc" -ne 1 ] || [ "$out" != "$want" ]; then
  echo "FAIL over the limits: exit $rc (1 expected), the difference to what is expected:"
  diff <(printf '%s\n' "$want") <(printf '%s\n' "$out")
  fail=1
else
  echo "ok   over the limits: the five functions and the file, exit 1"
fi

# At the limits nothing is over.
out=$(bash "$tool" --function-lines 6 --file-lines 68 .)
rc=$?
if [ "$rc" -ne 0 ] || [ "$out" != "code-shape: no function over 6 lines and no file over 68 lines in 1 files" ]; then
  echo "FAIL at the limits: exit $rc (0 expected): $out"; fail=1
else
  echo "ok   at the limits: $out"
fi
# Braces that do not pair up (a misread, or a file cut short) are said, not
# measured silently wrong.
broken=$(mktemp -d)
trap 'rm -rf "$broken"' EXIT
printf 'int F() {\n    return 1;\n}\n}\nint G() {\n' >"$broken/cut.cpp"
out=$(bash "$tool" "$broken")
rc=$?
if [ "$rc" -ne 1 ] || [ "$out" != "$broken/cut.cpp:4: the braces do not pair up here; the file is not measured right" ]; then
  echo "FAIL unpaired braces: exit $rc (1 expected): $out"; fail=1
else
  echo "ok   unpaired braces are said: ${out#"$broken"/}"
fi
exit $fail

// What the code-shape check must read right: braces { in comments, strings,
// character literals, raw strings and preprocessor lines are no braces.
#include <string>
#define OPEN_BLOCK {  /* a brace in a preprocessor line */ \
    }
namespace shapes {
namespace {

// 6 lines: over a limit of 5
int Six(int a) {
    const char* text = "}}} \" }";
    const char c = '}';
    const int n = 1'000'000;
    return a + n + c + text[0];
}

// 5 lines: at the limit, not over
int Five() {
    /* } */
    auto f = [](int x) { return x; };
    return f('{');
}

// 6 lines, 3 of them in a raw string
std::u16string Raw() {
    return uR"raw({ )" is not its end {
{{
)raw";
    // }
}

}  // namespace

struct TShape : public TBase {
    // A constructor with an initializer list: 6 lines
    TShape(int a) : A(a), B{a} {
        A++;
        B++;
        A += B;
        B += A;
    }
    int A, B;
    bool operator==(const TShape& o) const {
        return A == o.A &&
               B == o.B &&
               A != 0 &&
               B != 0;
    }
};

// A lambda outside any function, named for its variable: 6 lines
const auto Lambda = [](int x) -> int {
    if (x) {
        return 1;
    }
    return 0;
};

enum class TKind { A, B };
const int Table[] = {
    1,
    2,
    3,
    4,
    5,
};

}  // namespace shapes

// The check is a small lexer over the text, one token at a time, that keeps
// a stack of open brackets. Everything outside strings is reduced to what an
// expression may hold; a statement separator (`;`, `,` or a line end) with no
// bracket open, a comment, a continuation or an assignment ends the check as
// malformed. Where Octave's reading of a character may differ from MATLAB's
// (backslashes in double-quoted text, a quote after a space, name=value
// arguments), the text is not evaluated at all.
#include "function_text.h"

#include <cstring>
#include <vector>

namespace mxd {
namespace {

// Octave's parser and tree walker recurse once per operator or bracket: a
// chain of 100,000 additions overflows its stack. Texts beyond these are
// kept as text (measured safe to 50,000 in a chain, 20,000 deep in brackets).
constexpr size_t kMaxTokens = 10000;
constexpr size_t kMaxDepth = 200;

// MATLAB's keywords and Octave's own: none may name a variable or parameter.
const char *const kKeywords[] = {
    "__FILE__", "__LINE__", "arguments", "break", "case", "catch", "classdef", "continue", "do", "else",
    "elseif", "end", "end_try_catch", "end_unwind_protect", "endclassdef", "endenumeration", "endevents",
    "endfor", "endfunction", "endif", "endmethods", "endparfor", "endproperties", "endspmd", "endswitch",
    "endwhile", "enumeration", "events", "for", "function", "global", "if", "methods", "otherwise", "parfor",
    "persistent", "properties", "return", "spmd", "switch", "try", "until", "unwind_protect",
    "unwind_protect_cleanup", "while"};

bool is_keyword(const std::string &s)
{
    for (const char *k : kKeywords)
        if (s == k) return true;
    return false;
}

bool alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool word(char c) { return alpha(c) || digit(c) || c == '_'; }

TextCheck malformed(const std::string &why) { return {TextVerdict::kMalformed, why}; }
TextCheck text_only(const std::string &why) { return {TextVerdict::kTextOnly, why}; }

}  // namespace

bool is_matlab_identifier(const std::string &s)
{
    if (s.empty() || s.size() > 63 || !alpha(s[0])) return false;
    for (char c : s)
        if (!word(c)) return false;
    return !is_keyword(s);
}

bool is_function_name(const std::string &s)
{
    size_t start = 0;
    for (;;) {
        const size_t dot = s.find('.', start);
        if (!is_matlab_identifier(s.substr(start, dot == std::string::npos ? std::string::npos : dot - start)))
            return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

TextCheck check_anonymous_text(const std::string &t)
{
    for (char ch : t) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return malformed("a control character");
    }
    if (t.compare(0, 2, "@(") != 0) return malformed("it does not begin with @(");
    const size_t n = t.size();
    size_t i = 2;
    auto skip_space = [&] {
        while (i < n && (t[i] == ' ' || t[i] == '\t')) ++i;
    };

    size_t tokens = 0;

    // The parameters: identifiers or ~, separated by commas.
    skip_space();
    if (i < n && t[i] == ')') {
        ++i;
    } else {
        for (;;) {
            if (++tokens > kMaxTokens) return text_only("too long for Octave to make safely");
            skip_space();
            if (i < n && t[i] == '~') {
                ++i;
            } else {
                const size_t s = i;
                while (i < n && word(t[i])) ++i;
                if (!is_matlab_identifier(t.substr(s, i - s))) return malformed("a parameter that is not a name");
            }
            skip_space();
            if (i < n && t[i] == ',') {
                ++i;
                continue;
            }
            if (i < n && t[i] == ')') {
                ++i;
                break;
            }
            return malformed("an unclosed parameter list");
        }
    }

    // The body: one expression.
    std::vector<char> open;  // brackets not yet closed
    bool operand = false;    // the last token ends a value (a quote after it transposes)
    bool spaced = false;     // white space since the last token
    bool any = false;
    while (i < n) {
        const char c = t[i];
        if (c == ' ' || c == '\t') {
            spaced = true;
            ++i;
            continue;
        }
        const bool after_space = spaced;
        spaced = false;
        any = true;
        if (++tokens > kMaxTokens) return text_only("too long for Octave to make safely");
        if (static_cast<unsigned char>(c) >= 0x80) return malformed("a non-ASCII character outside text");
        if (alpha(c)) {
            const bool field = i > 0 && t[i - 1] == '.';
            const size_t s = i;
            while (i < n && word(t[i])) ++i;
            const std::string w = t.substr(s, i - s);
            if (!field && is_keyword(w) && !(w == "end" && !open.empty() && open.back() != '['))
                return malformed("the keyword '" + w + "'");
            operand = true;
            continue;
        }
        if (digit(c) || (c == '.' && i + 1 < n && digit(t[i + 1]))) {
            // Digits, a point, an exponent with its sign, a suffix (i, j, u8, 0x...).
            while (i < n) {
                if (word(t[i]) || t[i] == '.') {
                    // A point before an operator belongs to the operator (1./x, 2.^k, 3.').
                    if (t[i] == '.' && i + 1 < n && std::strchr("*/\\^'", t[i + 1])) break;
                    ++i;
                } else if ((t[i] == '+' || t[i] == '-') && (t[i - 1] == 'e' || t[i - 1] == 'E' || t[i - 1] == 'd' ||
                                                             t[i - 1] == 'D') && i + 1 < n && digit(t[i + 1])) {
                    ++i;
                } else {
                    break;
                }
            }
            operand = true;
            continue;
        }
        switch (c) {
        case '\'':
            if (operand && !after_space) {  // transpose
                ++i;
                continue;
            }
            if (operand) return text_only("a quote after a space, read differently in Octave");
            for (++i;; ++i) {
                if (i >= n) return malformed("an unterminated text");
                if (t[i] == '\'') {
                    if (i + 1 < n && t[i + 1] == '\'') {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            ++i;
            operand = true;
            continue;
        case '"':
            for (++i;; ++i) {
                if (i >= n) return malformed("an unterminated text");
                if (t[i] == '\\') return text_only("a backslash in double-quoted text, an escape in Octave");
                if (t[i] == '"') {
                    if (i + 1 < n && t[i + 1] == '"') {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            ++i;
            operand = true;
            continue;
        case '(':
        case '[':
        case '{':
            if (open.size() == kMaxDepth) return text_only("nested too deeply for Octave to make safely");
            open.push_back(c);
            ++i;
            operand = false;
            continue;
        case ')':
        case ']':
        case '}': {
            const char want = c == ')' ? '(' : c == ']' ? '[' : '{';
            if (open.empty() || open.back() != want) return malformed(std::string("an unmatched '") + c + "'");
            open.pop_back();
            ++i;
            operand = true;
            continue;
        }
        case ';':
        case ',':
            if (open.empty()) return malformed("more than one statement");
            if (c == ';' && open.back() == '(') return malformed("a ';' inside parentheses");
            ++i;
            operand = false;
            continue;
        case '.':
            if (t.compare(i, 3, "...") == 0) return malformed("a continuation");
            if (i + 1 < n && t[i + 1] == '\'') {  // .' transposes
                i += 2;
                operand = true;
                continue;
            }
            ++i;
            operand = false;
            continue;
        case '=':
            if (i + 1 < n && t[i + 1] == '=') {
                i += 2;
                operand = false;
                continue;
            }
            if (open.empty()) return malformed("an assignment");
            return text_only("a name=value argument");
        case '<':
        case '>':
        case '~':
            i += (i + 1 < n && t[i + 1] == '=') ? 2 : 1;
            operand = false;
            continue;
        case '+':
        case '-':
        case '*':
        case '/':
        case '\\':
        case '^':
        case '&':
        case '|':
        case ':':
        case '@':
            ++i;
            operand = false;
            continue;
        case '?':
            return text_only("a metaclass query");
        case '%':
        case '#':
            return malformed("a comment");
        default:
            return malformed(std::string("the character '") + c + "'");
        }
    }
    if (!open.empty()) return malformed(std::string("an unclosed '") + open.back() + "'");
    if (!any) return malformed("no body");
    return {TextVerdict::kRebuildable, ""};
}

}  // namespace mxd

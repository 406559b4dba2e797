// Which function-handle texts from a stream may be handed to the host.
//
// The host makes an anonymous function by evaluating its text, and Octave's
// evaluator runs every statement of that text, not only the first: so a text
// is let through only when it is exactly one anonymous function,
// `@(params) expr`, whose body therefore runs only when the handle is called.
#ifndef MXDESERIALIZE_FUNCTION_TEXT_H
#define MXDESERIALIZE_FUNCTION_TEXT_H

#include <string>

namespace mxd {

enum class TextVerdict {
    kMalformed,   // not one anonymous function: a bad stream
    kTextOnly,    // one anonymous function, but in a form whose reading by the
                  // host is not certain (or differs from MATLAB's): kept as text
    kRebuildable  // safe to evaluate
};

struct TextCheck {
    TextVerdict verdict;
    std::string why;  // for the first two verdicts
};

// `text` as stored, without the sf%N prefix.
TextCheck check_anonymous_text(const std::string &text);

// A MATLAB identifier: a letter, then letters, digits and underscores, at
// most 63 characters, and not a keyword.
bool is_matlab_identifier(const std::string &s);

// Identifiers joined by dots (a function in a package).
bool is_function_name(const std::string &s);

}  // namespace mxd

#endif

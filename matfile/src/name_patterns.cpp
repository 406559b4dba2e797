// Variable names as load takes them: `*` matches any run of characters
// (none included) and `?` exactly one; everything else matches itself.
#include "matfile/matfile.h"

namespace matfile {
namespace {

bool has_wildcard(const std::string &p) { return p.find_first_of("*?") != std::string::npos; }

// Iterative, with one point to return to: linear in practice and never
// worse than |pattern| x |name|, whatever the pattern.
bool glob_match(const std::string &p, const std::string &s)
{
    size_t i = 0, j = 0, star = std::string::npos, mark = 0;
    while (j < s.size()) {
        if (i < p.size() && (p[i] == '?' || p[i] == s[j])) {
            ++i;
            ++j;
        } else if (i < p.size() && p[i] == '*') {
            star = i++;
            mark = j;
        } else if (star != std::string::npos) {
            i = star + 1;
            j = ++mark;
        } else {
            return false;
        }
    }
    while (i < p.size() && p[i] == '*') ++i;
    return i == p.size();
}

}  // namespace

Selection::Selection(std::vector<std::string> patterns)
    : patterns_(std::move(patterns)), matched_(patterns_.size(), false)
{
}

bool Selection::wants(const std::string &name) const
{
    if (patterns_.empty()) return true;
    bool any = false;
    for (size_t i = 0; i < patterns_.size(); ++i)
        if (glob_match(patterns_[i], name)) any = matched_[i] = true;
    return any;
}

bool Selection::named(const std::string &name) const
{
    for (const std::string &p : patterns_)
        if (!has_wildcard(p) && p == name) return true;
    return false;
}

}  // namespace matfile

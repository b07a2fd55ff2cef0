/*
 * Estimates how many tokens a shader's text would grow to under the preprocessor, without
 * expanding anything. clean() strips comments and joins continued lines. Bound::run walks the
 * lines: directives go to directive(), which keeps the stack of open conditionals, records macros
 * in m_macros and recurses into quoted includes through the callback. Other active lines are
 * gathered until their brackets balance, and then weigh() adds their expanded size to m_total.
 * weigh() puts argument weights in place of parameters and memoizes each macro's weight, and a
 * generation counter makes every memo stale whenever a definition changes. One Bound is shared by
 * the preamble, the text and every include, so macros, totals and the first message carry across
 * all of them.
 */
#include "fx/KeShaderTextBound.h"

#include <cctype>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kolm {
namespace {

// Tokens as the preprocessor sees them, closely enough to count: identifiers, numbers, string
// and character literals, and every other character on its own (so "<<" counts two: an
// overestimate that only makes the bound safer).
struct Tok {
    // True only for identifier tokens; weigh() looks up only these as macros or parameters.
    bool ident;
    std::string text;
};

// The cast to unsigned char keeps negative chars valid for the <cctype> functions.
bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Appends the tokens of s[from, to) to out without clearing it, so a statement's tokens build up
// across lines in run().
void tokenize(const std::string& s, size_t from, size_t to, std::vector<Tok>& out) {
    size_t i = from;
    while (i < to) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (identStart(c)) {
            size_t j = i + 1;
            while (j < to && identPart(s[j])) ++j;
            out.push_back({true, s.substr(i, j - i)});
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t j = i + 1;
            while (j < to && (identPart(s[j]) || s[j] == '.')) ++j;
            out.push_back({false, s.substr(i, j - i)});
            i = j;
        } else if (c == '"' || c == '\'') {
            size_t j = i + 1;
            while (j < to && s[j] != c) j += s[j] == '\\' ? 2 : 1;
            // Takes in the closing quote when one was found.
            j = j < to ? j + 1 : to;
            out.push_back({false, s.substr(i, j - i)});
            i = j;
        } else {
            out.push_back({false, std::string(1, c)});
            ++i;
        }
    }
}

// Comments become spaces and continued lines are joined, keeping one '\n' per source line
// (at the end of the joined line) so that line numbers stay right.
std::string clean(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    // Newlines swallowed by continuations or block comments; they are emitted after the next real
    // newline. For example "a\\\nb\n" becomes "ab\n\n": still two lines.
    size_t pendingBreaks = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        // Backslash-newline joins the lines; the newline is owed to pendingBreaks.
        if (c == '\\' && i + 1 < in.size() && in[i + 1] == '\n') {
            ++pendingBreaks;
            ++i;
        } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '/') {
            while (i + 1 < in.size() && in[i + 1] != '\n') ++i;
        } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '*') {
            out += ' ';
            i += 2;
            while (i < in.size() && !(in[i] == '*' && i + 1 < in.size() && in[i + 1] == '/')) {
                if (in[i] == '\n') ++pendingBreaks;
                ++i;
            }
            ++i;
        } else if (c == '\n') {
            out += '\n';
            // Puts back the newlines owed by joins and comments, so later lines keep their
            // numbers.
            out.append(pendingBreaks, '\n');
            pendingBreaks = 0;
        } else {
            out += c;
        }
    }
    return out;
}

// The state of an open conditional: its text is taken (a known #ifdef/#ifndef that holds, or
// its #else), counted (an #if or #elif, whose expression is not evaluated: all its branches
// count), skipped (none taken yet) or done (a branch was taken; the rest is skipped).
enum Branch { kTaken, kCounted, kSkipped, kDone };

// A recorded #define: its parameters by name and its body as tokens, with memoized weights.
struct Macro {
    bool function = false;
    std::vector<std::string> params;
    std::vector<Tok> body;
    // Set while the body is being weighed, so a name that refers to itself counts as one token, as
    // the preprocessor leaves it unexpanded.
    bool expanding = false;
    double objectWeight = -1;                       // memo of an object-like macro
    std::map<std::vector<double>, double> memo;     // memo of a function-like one by argument weights
    unsigned generation = 0;                        // of the definitions the memos hold for
};

// Holds what persists across the preamble, the text and nested includes: the macro table, the
// running total, the include counters and the first error.
class Bound {
public:
    Bound(IIncludeCallback* includes, const KeShaderTextLimits& limits) : m_includes(includes), m_limits(limits) {}

    // False when a limit was passed; message() then says where.
    bool run(const std::string& text, const std::string& name, size_t depth) {
        const std::string s = clean(text);
        std::vector<Tok> pending;
        // pendingLine is the line where the pending statement began, which is reported on failure;
        // parens is the net bracket count of the pending tokens.
        int pendingLine = 0, parens = 0;
        std::vector<int> conditions;  // per open #if, one of the Branch values
        // Text counts only when every open level is taken or counted; a single skipped or done
        // level at any depth hides it.
        auto active = [&] {
            for (int c : conditions)
                if (c != kTaken && c != kCounted) return false;
            return true;
        };
        // Weighs the pending tokens with the macros as they stand now. The running total covers
        // the whole input, so the limit applies to everything read so far.
        auto flush = [&](int line) {
            if (pending.empty()) return true;
            m_total += weigh(pending, 0, pending.size(), nullptr, nullptr, 0);
            pending.clear();
            parens = 0;
            if (m_total <= double(m_limits.maxTokens)) return true;
            fail(name, line, "preprocessed text too large: more than " + std::to_string(m_limits.maxTokens) + " tokens");
            return false;
        };
        int line = 0;
        for (size_t at = 0; at < s.size();) {
            size_t end = s.find('\n', at);
            if (end == std::string::npos) end = s.size();
            ++line;
            size_t p = at;
            while (p < end && (s[p] == ' ' || s[p] == '\t' || s[p] == '\r')) ++p;
            if (p < end && s[p] == '#') {
                // Pending tokens, even with an open bracket, are weighed before the directive can
                // define or undefine a macro they use.
                if (!flush(pendingLine)) return false;
                // Passing active() lets directive() ignore definitions and includes in hidden text
                // while still tracking nested conditionals.
                if (!directive(s, p + 1, end, name, line, depth, conditions, active())) return false;
            } else if (active()) {
                const size_t before = pending.size();
                if (pending.empty()) pendingLine = line;
                tokenize(s, p, end, pending);
                // Counts brackets only in this line's new tokens; the earlier ones are already in
                // parens.
                for (size_t k = before; k < pending.size(); ++k) {
                    if (pending[k].text == "(") ++parens;
                    else if (pending[k].text == ")") --parens;
                }
                // A macro call may run over lines: weigh once its brackets close.
                if (parens <= 0 && !flush(pendingLine)) return false;
            }
            // On a last line with no newline, end is s.size(), so this ends the loop.
            at = end + 1;
        }
        // Weighs anything still pending, including a call whose bracket never closed.
        return flush(pendingLine);
    }

    const std::string& message() const { return m_message; }

private:
    // Keeps only the first message, so callers that return false after a nested failure do not
    // overwrite where it happened.
    void fail(const std::string& name, int line, const std::string& text) {
        if (m_message.empty()) m_message = name + "(" + std::to_string(line) + "): error: " + text + "\n";
    }

    // Skips whitespace and reads identifier characters, leaving p just after them; returns empty
    // when none follow.
    static std::string word(const std::string& s, size_t& p, size_t end) {
        while (p < end && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
        const size_t start = p;
        while (p < end && identPart(s[p])) ++p;
        return s.substr(start, p - start);
    }

    bool directive(const std::string& s, size_t p, size_t end, const std::string& name, int line, size_t depth,
                   std::vector<int>& conditions, bool active) {
        const std::string what = word(s, p, end);
        if (what == "if" || what == "ifdef" || what == "ifndef") {
            // A conditional inside hidden text is pushed as skipped only so that its #endif pairs
            // up. Even if its #else later becomes taken, the hidden outer level still hides the
            // text.
            if (!active) {
                conditions.push_back(kSkipped);
                return true;
            }
            int branch = kCounted;  // an #if expression is not evaluated: every branch counts
            if (what != "if") {
                // For example, "#ifdef X" with X defined gives kTaken, and "#ifndef X" with X
                // defined gives kSkipped.
                const bool defined = m_macros.count(word(s, p, end)) != 0;
                branch = (what == "ifdef") == defined ? kTaken : kSkipped;
            }
            conditions.push_back(branch);
            return true;
        }
        if (what == "elif" || what == "else") {
            // An #elif or #else with no open conditional is ignored.
            if (conditions.empty()) return true;
            int& c = conditions.back();
            // Every branch of an #if chain counts, since no expression is evaluated.
            if (c == kCounted) return true;
            // After a taken branch the rest are done. From skipped, #elif counts unevaluated and
            // #else is taken.
            if (c == kTaken || c == kDone) c = kDone;
            else c = what == "elif" ? kCounted : kTaken;
            return true;
        }
        if (what == "endif") {
            // A stray #endif is ignored.
            if (!conditions.empty()) conditions.pop_back();
            return true;
        }
        // Definitions and includes matter only in active text.
        if (!active) return true;
        if (what == "define") {
            const std::string macroName = word(s, p, end);
            if (macroName.empty()) return true;
            auto m = std::make_shared<Macro>();
            // Function-like only when '(' follows the name directly, since word() stopped right
            // after it: "#define F (x)" is object-like.
            if (p < end && s[p] == '(') {
                m->function = true;
                // If the parameter list does not close on this line, the definition is ignored.
                const size_t close = s.find(')', p);
                if (close == std::string::npos || close > end) return true;
                std::vector<Tok> params;
                tokenize(s, p + 1, close, params);
                for (const Tok& t : params)
                    if (t.ident || t.text == ".") m->params.push_back(t.text);
                p = close + 1;
            }
            tokenize(s, p, end, m->body);
            // A redefinition replaces the earlier macro.
            m_macros[macroName] = m;
            forget();
            return true;
        }
        if (what == "undef") {
            m_macros.erase(word(s, p, end));
            forget();
            return true;
        }
        if (what == "include") {
            while (p < end && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
            // Only the quoted form "#include "name"" is followed.
            if (p >= end || s[p] != '"') return true;  // <...> is never served
            const size_t close = s.find('"', p + 1);
            if (close == std::string::npos || close > end) return true;
            const std::string header = s.substr(p + 1, close - p - 1);
            // Past the depth limit, or with no callback, the include is skipped and not counted.
            if (!m_includes || depth + 1 > m_limits.maxIncludeDepth) return true;  // the compiler reports it
            // Counted before opening, so headers that fail to open still count toward maxIncludes.
            if (++m_includeCount > m_limits.maxIncludes) {
                fail(name, line, "more than " + std::to_string(m_limits.maxIncludes) +
                                     " #include directives in all (\"" + header + "\")");
                return false;
            }
            const char* data = nullptr;
            size_t size = 0;
            if (!m_includes->open(header.c_str(), &data, &size)) return true;
            // Bytes are added before the check, so the header that crosses the limit is the one
            // named.
            m_includeBytes += size;
            bool ok = m_includeBytes <= m_limits.maxIncludeBytes;
            if (!ok) {
                fail(name, line, "included files too large: more than " + std::to_string(m_limits.maxIncludeBytes) +
                                     " bytes in all (\"" + header + "\")");
            } else {
                // The text is copied and the buffer closed before recursing, so no buffer stays
                // open while nested includes are read.
                const std::string text(data, size);
                m_includes->close(data);
                data = nullptr;
                // The nested run shares macros, totals and counters, but it gets its own
                // conditional stack.
                ok = run(text, header, depth + 1);
            }
            // Reached with data still set only on the size failure, where the buffer was not yet
            // closed.
            if (data) m_includes->close(data);
            return ok;
        }
        return true;
    }

    // A definition changes what every memo was worked out with.
    void forget() { ++m_generation; }

    // The tokens that toks[b, e) expand to. `args`/`owner`: the weights of the parameters of
    // the macro whose body this is.
    double weigh(const std::vector<Tok>& toks, size_t b, size_t e, const std::vector<double>* args, const Macro* owner,
                 int nest) {
        // A double, so exponential growth cannot wrap. A chain "#define A1 A0 A0", "#define A2 A1
        // A1", and so on, gives A_n a weight of 2^n, and each link is weighed once thanks to the
        // memos; beyond about 2^1024 the weight becomes infinity, which still compares above the
        // limit.
        double total = 0;
        for (size_t i = b; i < e; ++i) {
            const Tok& t = toks[i];
            if (!t.ident) {
                // "#param" makes one string.
                if (t.text == "#" && owner && i + 1 < e && toks[i + 1].ident) ++i;
                total += 1;
                continue;
            }
            if (owner) {
                size_t k = 0;
                while (k < owner->params.size() && owner->params[k] != t.text) ++k;
                if (k < owner->params.size()) {
                    // A parameter weighs what its argument weighed; a missing argument weighs 0.
                    total += args && k < args->size() ? (*args)[k] : 0;
                    continue;
                }
            }
            auto found = m_macros.find(t.text);
            // A name that is not a macro, or is already being expanded, or lies past 10000 levels
            // of nesting, counts as one token.
            if (found == m_macros.end() || found->second->expanding || nest > 10000) {
                total += 1;
                continue;
            }
            // A name that stands for a function-like macro ("#define F D") calls it when a
            // bracket follows: follow such aliases to the macro they name.
            if (i + 1 < e && toks[i + 1].text == "(") {
                auto alias = found;
                // At most 32 steps, each through an object-like macro whose body is a single
                // identifier.
                for (int step = 0; step < 32 && !alias->second->function && alias->second->body.size() == 1 &&
                                   alias->second->body[0].ident;
                     ++step) {
                    auto next = m_macros.find(alias->second->body[0].text);
                    if (next == m_macros.end() || next->second->expanding) break;
                    alias = next;
                }
                // The alias is used only if the chain ends at a function-like macro; otherwise the
                // name stays object-like.
                if (alias->second->function) found = alias;
            }
            Macro& m = *found->second;
            // A stale memo from before the last definition change is dropped.
            if (m.generation != m_generation) {
                m.generation = m_generation;
                m.objectWeight = -1;
                m.memo.clear();
            }
            if (!m.function) {
                if (m.objectWeight < 0) {
                    m.expanding = true;
                    // owner is the macro itself, but it has no parameters, so nothing is
                    // substituted. For example "#define X X + 1" weighs 3, because the inner X
                    // counts as 1.
                    m.objectWeight = weigh(m.body, 0, m.body.size(), nullptr, &m, nest + 1);
                    m.expanding = false;
                }
                total += m.objectWeight;
                continue;
            }
            // A call: NAME ( args ); without the bracket the name stays a name.
            if (i + 1 >= e || toks[i + 1].text != "(") {
                total += 1;
                continue;
            }
            // The first '(' raises level to 1, and only commas at level 1 split arguments. For
            // example F(a,(b,c)) gives weights [1, 5]; F() gives [0].
            std::vector<double> weights;
            int level = 0;
            size_t start = i + 2, j = i + 1;
            for (; j < e; ++j) {
                const std::string& x = toks[j].text;
                if (x == "(") {
                    ++level;
                } else if (x == ")") {
                    if (--level == 0) break;
                } else if (x == "," && level == 1) {
                    // Arguments are weighed in the caller's context (args, owner), so an enclosing
                    // macro's parameters used inside them resolve.
                    weights.push_back(weigh(toks, start, j, args, owner, nest + 1));
                    start = j + 1;
                }
            }
            // The name counts as one token, and the tokens after it are counted as they come.
            if (j >= e) {  // not closed here: counted as it stands
                total += 1;
                continue;
            }
            weights.push_back(weigh(toks, start, j, args, owner, nest + 1));
            // The body's weight depends only on the argument weights, so calls whose arguments
            // weigh the same share one memo entry.
            auto memo = m.memo.find(weights);
            double w;
            if (memo != m.memo.end()) {
                w = memo->second;
            } else {
                m.expanding = true;
                w = weigh(m.body, 0, m.body.size(), &weights, &m, nest + 1);
                m.expanding = false;
                m.memo.emplace(weights, w);
            }
            total += w;
            // Resumes after the closing bracket, since the arguments are already counted inside w.
            i = j;
        }
        return total;
    }

    IIncludeCallback* m_includes;
    KeShaderTextLimits m_limits;
    std::unordered_map<std::string, std::shared_ptr<Macro>> m_macros;
    // Starts above Macro::generation's 0, so a new macro's memos count as stale on first use.
    unsigned m_generation = 1;
    double m_total = 0;
    size_t m_includeCount = 0;
    size_t m_includeBytes = 0;
    std::string m_message;
};

}  // namespace

// The preamble and the text run through one Bound, so macros from the preamble apply to the text,
// and the totals add up across both.
std::string keCheckShaderTextBounds(const std::string& preamble, const std::string& text,
                                    IIncludeCallback* includes, const KeShaderTextLimits& limits) {
    Bound bound(includes, limits);
    if (!bound.run(preamble, "memory", 0)) return bound.message();
    // Its result is not needed: the message is empty exactly when no limit was passed.
    bound.run(text, "memory", 0);
    return bound.message();
}

}  // namespace kolm

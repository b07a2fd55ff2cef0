// Bounds on what a shader's text may grow to before the compiler's preprocessor sees it. The
// preprocessor expands includes and macros without a total limit: a file that includes itself
// twice, or a chain of macros that each use the previous one twice, grows exponentially and
// would run until memory ends. The check reads the text as the preprocessor would (the same
// include callback, object-like and function-like macros, #ifdef/#ifndef, every #if branch
// taken) and adds up the tokens that expansion would produce, without producing them.
#pragma once

#include "fx/IIncludeCallback.h"

#include <cstddef>
#include <string>

namespace kolm {

struct KeShaderTextLimits {
    size_t maxTokens = size_t(1) << 20;          // tokens after every include and macro is expanded
    size_t maxIncludes = 1000;                   // #include directives followed, in all
    size_t maxIncludeBytes = size_t(16) << 20;   // bytes of included files, in all
    size_t maxIncludeDepth = 32;                 // the compiler follows no deeper
};

// Empty when `text` (after `preamble`, which holds "#define" lines) stays within the limits;
// otherwise one message "NAME(LINE): error: TEXT\n" naming the file ("memory" for the text
// itself, else the include name as written) and the line where the limit was passed.
std::string keCheckShaderTextBounds(const std::string& preamble, const std::string& text,
                                    IIncludeCallback* includes, const KeShaderTextLimits& limits = {});

}  // namespace kolm

// What a command says to the person at the screen and what it asks them, without windows: the
// windows show it in message boxes, tests answer and record it. Texts are the system's own
// (Windows-1252).
#pragma once

#include <string>

namespace varkel::shared {

class Prompts {
public:
    enum class Default { Yes, No };

    virtual ~Prompts() = default;
    // A message with an OK button only.
    virtual void tell(const std::string& text) = 0;
    // A question with Yes and No; true for Yes. `preferred` is the answer Return gives.
    virtual bool ask(const std::string& question, const std::string& title, Default preferred) = 0;
};

}  // namespace varkel::shared

#pragma once

#include <memory>
#include <string>
#include <vector>

namespace mu {
class Parser;
}

// An expression of an entity's attributes ("size > 3 && class == 2"), with muParser's
// operators and functions; each attribute is a variable of the expression.  Evaluating
// copies the attributes into the expression's own variables, so that expressions of
// different simulations share nothing.
class tExpression {
public:
    // Raises std::invalid_argument with the parser's message when Text is no expression of
    // Attributes (a name it does not know, a syntax error).
    tExpression(const std::string& Text, const std::vector<std::string>& Attributes);
    ~tExpression();
    tExpression(const tExpression&) = delete;
    tExpression& operator=(const tExpression&) = delete;

    // The value for an entity whose attributes are Values (at least as many as the
    // attributes); raises std::invalid_argument when it cannot be computed.
    [[nodiscard]] double Evaluate(const std::vector<double>& Values);

private:
    std::unique_ptr<mu::Parser> parser;
    std::vector<double> values;
};

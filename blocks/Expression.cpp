#include "blocks/Expression.h"

#include <muParser.h>

#include <algorithm>
#include <stdexcept>

tExpression::tExpression(const std::string& Text, const std::vector<std::string>& Attributes)
    : parser(std::make_unique<mu::Parser>()), values(Attributes.size(), 0.0)
{
    try {
        for (std::size_t i = 0; i < Attributes.size(); ++i)
            parser->DefineVar(Attributes[i], &values[i]);
        parser->SetExpr(Text);
        (void)parser->Eval();
    } catch (const mu::Parser::exception_type& e) {
        if (e.GetCode() == mu::ecUNASSIGNABLE_TOKEN)
            throw std::invalid_argument("'" + e.GetToken() + "' is no attribute of the model");
        throw std::invalid_argument(e.GetMsg());
    }
}

tExpression::~tExpression() = default;

double tExpression::Evaluate(const std::vector<double>& Values)
{
    std::copy_n(Values.begin(), std::min(values.size(), Values.size()), values.begin());
    try {
        return parser->Eval();
    } catch (const mu::Parser::exception_type& e) {
        throw std::invalid_argument(e.GetMsg());
    }
}

#pragma once

#include <string>

// A text as it may stand in a page, between tags or in an attribute's quotes: '&', '<',
// '>', '"' and '\'' written as references.
inline std::string EscapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '\'')
            out += "&#39;";
        else
            out += c;
    }
    return out;
}

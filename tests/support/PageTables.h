#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Reading the tables of an HTML page as a person reads them, for tests of the pages the
// content server makes.

// A page's text as it reads: the entities the pages write resolved.
inline std::string ShownText(const std::string& html) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    std::string text;
    for (size_t i = 0; i < html.size(); ++i) {
        bool replaced = false;
        for (const auto& [entity, shown] : kEntities)
            if (!replaced && html.compare(i, std::strlen(entity), entity) == 0) {
                text += shown;
                i += std::strlen(entity) - 1;
                replaced = true;
            }
        if (!replaced) text += html[i];
    }
    return text;
}

// The rows of the table under the heading `title` ("<h2>title</h2><table>"), each its
// cells' texts as they read, joined by " | "; none when the page has no such table.
inline std::vector<std::string> PageTableRows(const std::string& page, const std::string& title) {
    std::vector<std::string> rows;
    const size_t heading = page.find("<h2>" + title + "</h2><table>");
    if (heading == std::string::npos) return rows;
    const size_t end = page.find("</table>", heading);
    for (size_t row = page.find("<tr", heading); row < end; row = page.find("<tr", row + 1)) {
        const size_t rowEnd = page.find("</tr>", row);
        std::string text;
        bool inTag = false, firstCell = true;
        for (size_t i = page.find('>', row) + 1; i < rowEnd; ++i) {
            if (page[i] == '<') {
                inTag = true;
                if (page.compare(i, 3, "<td") == 0 || page.compare(i, 3, "<th") == 0) {
                    if (!firstCell) text += " | ";
                    firstCell = false;
                }
            } else if (page[i] == '>') {
                inTag = false;
            } else if (!inTag) {
                text += page[i];
            }
        }
        rows.push_back(ShownText(text));
    }
    return rows;
}

/*
 * Turns the XML bill of a plan into an HTML page of tables. BillReader parses the text into a tree
 * of Elements, Collector walks that tree and sorts what it finds into a Bill, and
 * BillOfMaterialsPage lays the Bill out as Tables that Render appends to the page. The whole tree
 * is collected before anything is rendered, because the choice of units comes from the bill
 * itself. Catalogue names, read from tab-separated text, replace file names where a content path
 * is known. A bill that does not parse gives a page that says so.
 */
#include "BillOfMaterialsPage.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "HtmlText.h"
#include "control/LengthFormat.h"
#include "foundation/GlobalState.h"

namespace {

// ---- Reading the bill ---------------------------------------------------------------------

constexpr int kMaxDepth = 64;
// Counted over the whole document, while the depth limit bounds the reader's recursion and,
// through the tree it builds, the Collector's.
constexpr long kMaxElements = 200000;

// Children are held by value, so a pointer that Child returns is good only while the tree is not
// changed; the Collector starts once reading is done.
struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Element> children;

    bool Is(const char* kind) const { return strcasecmp(name.c_str(), kind) == 0; }
    // The attribute's text; empty when missing (names compared without case).
    std::string Text(const char* key) const {
        for (const auto& [k, v] : attributes)
            if (strcasecmp(k.c_str(), key) == 0) return v;
        return {};
    }
    // The attribute as a number: 0 when missing or not a finite number.
    double Number(const char* key) const {
        const std::string text = Text(key);
        char* end = nullptr;
        // strtod takes the leading number and ignores what follows: "12.5 in" gives 12.5. With no
        // number at the start `end` does not move, and the result is 0.
        const double value = std::strtod(text.c_str(), &end);
        return end != text.c_str() && std::isfinite(value) ? value : 0.0;
    }
    // Looks at direct children only and returns the first match, or null when there is none.
    const Element* Child(const char* kind) const {
        for (const Element& child : children)
            if (child.Is(kind)) return &child;
        return nullptr;
    }
};

// Zero, surrogates and codes past the Unicode range become '?', so a numeric reference cannot put
// a NUL or a malformed sequence in the text. Example: 233 (0xE9) takes the two-byte branch, 0xC0 |
// 3 and 0x80 | 0x29, giving C3 A9.
void AppendUtf8(std::string& out, unsigned long code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        out += '?';
    } else if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// An attribute's value with its character references resolved. The editor writes texts
// as they are (an '&' of a plan's name stays one), so what is no known reference is kept.
std::string Unescape(const std::string& raw) {
    static const std::pair<const char*, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        const size_t semicolon = raw[i] == '&' ? raw.find(';', i) : std::string::npos;
        // A semicolon more than ten characters on belongs to other text, so the '&' is kept. The
        // limit also leaves at most eight digits after "&#", so strtoul cannot overflow.
        if (semicolon == std::string::npos || semicolon - i > 10) {
            out += raw[i];
            continue;
        }
        const std::string entity = raw.substr(i + 1, semicolon - i - 1);
        bool known = false;
        if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const std::string digits = entity.substr(hex ? 2 : 1);
            const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
            if (!digits.empty() && digits.find_first_not_of(allowed) == std::string::npos) {
                AppendUtf8(out, std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10));
                known = true;
            }
        } else {
            for (const auto& [name, c] : kNamed)
                if (entity == name) {
                    out += c;
                    known = true;
                }
        }
        // Jumping to the semicolon means resolved text is not scanned again: "&amp;lt;" becomes
        // "&lt;", not "<".
        if (known)
            i = semicolon;
        else
            out += raw[i];
    }
    return out;
}

// Elements with attributes, nested; text between them, declarations and comments are
// passed over. Reading stops, with false, where the text leaves that form or a bound is
// passed.
class BillReader {
public:
    // Only a reference is kept, so the text must outlive the reader.
    explicit BillReader(const std::string& text) : text_(text) {}

    // Accepts exactly one root element. Text and comments may follow it, but a further tag stops
    // SkipOther before the end and makes the read fail.
    bool Read(Element* root) {
        SkipOther();
        if (!ReadElement(*root, 0)) return false;
        SkipOther();
        return at_ == text_.size();
    }

private:
    bool More() const { return at_ < text_.size(); }
    // compare throws if at_ is past the end of the text. The reader only steps over characters it
    // has matched or found, so at_ stops at the end at the latest, where this is simply false.
    bool Looking(const char* what) const {
        return text_.compare(at_, std::strlen(what), what) == 0;
    }
    void SkipBlanks() {
        while (More() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    // Text, declarations ("<?...?>", "<!...>") and comments up to the next tag.
    void SkipOther() {
        while (More()) {
            if (text_[at_] != '<') {
                ++at_;
            } else if (Looking("<!--")) {
                // Comments are tested before other declarations because they may hold a '>', which
                // would end them too early in the branch below. One without an end swallows the
                // rest of the text, and inside an element that makes the read fail.
                const size_t end = text_.find("-->", at_ + 4);
                at_ = end == std::string::npos ? text_.size() : end + 3;
            } else if (Looking("<?") || Looking("<!")) {
                const size_t end = text_.find('>', at_);
                at_ = end == std::string::npos ? text_.size() : end + 1;
            } else {
                return;
            }
        }
    }
    // Leaves at_ on the character that ended the name; an empty name is a failure, so "< wall>" is
    // refused.
    bool ReadName(std::string& name) {
        const size_t start = at_;
        while (More() && !std::isspace(static_cast<unsigned char>(text_[at_])) &&
               text_[at_] != '/' && text_[at_] != '>' && text_[at_] != '=' && text_[at_] != '<')
            ++at_;
        name = text_.substr(start, at_ - start);
        return !name.empty();
    }
    // Expects at_ on the '<' of an opening tag and leaves it just after the element's end. On
    // failure the element stays partly filled, so the tree must not be used.
    bool ReadElement(Element& element, int depth) {
        if (depth >= kMaxDepth || ++elements_ > kMaxElements || !Looking("<")) return false;
        ++at_;
        if (!ReadName(element.name)) return false;
        // Reads attributes until the tag ends: "/>" finishes the element here, while ">" goes on
        // to its children.
        for (;;) {
            SkipBlanks();
            if (Looking("/>")) {
                at_ += 2;
                return true;
            }
            if (Looking(">")) {
                ++at_;
                break;
            }
            std::string key;
            if (!ReadName(key)) return false;
            SkipBlanks();
            if (!Looking("=")) return false;
            ++at_;
            SkipBlanks();
            if (!More() || (text_[at_] != '"' && text_[at_] != '\'')) return false;
            // The value runs to the next quote of the same sort, so the other sort may stand
            // inside it.
            const char quote = text_[at_++];
            const size_t end = text_.find(quote, at_);
            if (end == std::string::npos) return false;
            // References are resolved only after the closing quote is found, so a "&quot;" cannot
            // end the value.
            element.attributes.emplace_back(key, Unescape(text_.substr(at_, end - at_)));
            at_ = end + 1;
        }
        for (;;) {
            SkipOther();
            if (!More()) return false;
            if (Looking("</")) {
                at_ += 2;
                std::string name;
                // Closing names must match letter for letter, although Is compares kinds without
                // case: "<Wall></wall>" fails.
                if (!ReadName(name) || name != element.name) return false;
                SkipBlanks();
                if (!Looking(">")) return false;
                ++at_;
                return true;
            }
            // The child is built in place. Deeper calls grow only the child's own list, so the
            // reference to back() stays good during the recursion.
            element.children.emplace_back();
            if (!ReadElement(element.children.back(), depth + 1)) return false;
        }
    }

    const std::string& text_;
    size_t at_ = 0;
    long elements_ = 0;
};

// ---- What the bill holds --------------------------------------------------------------------

struct Slab {
    std::string name;  // given by the page script or a wizard; none when empty
    double area = 0.0;
    double thickness = 0.0;
    double height = 0.0;
    std::string inside;
    std::string outside;
};

// Numbers as the bill sends them; the step count is rounded only when Units::Count writes it.
struct Stair {
    double steps = 0.0;
    double stepHeight = 0.0;
    double stepDepth = 0.0;
    double treadArea = 0.0;
    double riserArea = 0.0;
};

// Shared by fences, columns and moldings. Only moldings set the name, which holds their profile;
// they leave posts and height at 0.
struct Run {
    std::string name;
    double posts = 0.0;
    double length = 0.0;
    double height = 0.0;
};

struct Counted {
    int count = 0;
    double area = 0.0;
};

// A set names each place once, in sorted order, however many surfaces use the material.
struct MaterialUse {
    double area = 0.0;
    std::set<std::string> usedOn;
};

// The vectors keep the order of the document, which gives unnamed rows their numbers; the maps
// sort their rows by key.
struct Bill {
    std::string plan;
    bool metric = false;
    std::vector<Slab> walls, floors, roofs, counters;
    std::vector<Stair> stairs;
    std::vector<Run> fences, columns, moldings;
    // By kind ("Door", "Window", ...) and name.
    std::map<std::pair<std::string, std::string>, Counted> openings;
    std::map<std::string, int> furniture, lights;
    std::map<std::string, MaterialUse> materials;
};

// "Wall Cabinet" from ".../wall_cabinet_geo.3c_" or "brick.png".
std::string NameFromFile(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    const size_t geometry = name.rfind("_geo");
    // Cut only at the very end of the name: "wall_cabinet_geo" has 16 characters and "_geo" at 12,
    // so 12 + 4 matches and "wall_cabinet" remains.
    if (geometry != std::string::npos && geometry + 4 == name.size()) name.resize(geometry);
    bool wordStart = true;
    for (char& c : name) {
        if (c == '_' || c == '-') c = ' ';
        if (wordStart) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        wordStart = c == ' ';
    }
    return name;
}

// Walks the element tree and adds each object to the list of its kind, and most surfaces to the
// materials. `usedOn` travels down the walk and says where the surfaces met there are used; it is
// empty at the top level. Both references must outlive the collector.
class Collector {
public:
    Collector(const CatalogueNames& names, Bill& bill) : names_(names), bill_(bill) {}

    // The first matching kind decides, and only some branches go on to the children. The branch
    // with an empty body drops default settings, node lists and object information with all they
    // hold, so nothing in them is counted as part of the plan.
    void Visit(const Element& e, const std::string& usedOn) {
        if (e.Is("fileInformation")) {
            bill_.plan = e.Text("name");
            bill_.metric = e.Text("metric") == "y";
        } else if (e.Is("defaultsList") || e.Is("nodeList") || e.Is("objectInformation")) {
        } else if (e.Is("wall")) {
            VisitSlab(e, bill_.walls, "Walls", "insidesurface", "outsidesurface");
        } else if (e.Is("floor")) {
            VisitSlab(e, bill_.floors, "Floors", "insidesurface", "outsidesurface");
        } else if (e.Is("roof")) {
            // The surfaces are passed the other way round than for the other slabs: a roof's
            // outside is its top, and the first one given fills the first surface column.
            // Slab::inside therefore holds the outside material here.
            VisitSlab(e, bill_.roofs, "Roofs", "outsidesurface", "insidesurface");
        } else if (e.Is("counter")) {
            VisitSlab(e, bill_.counters, "Countertops", "insidesurface", "outsidesurface");
        } else if (e.Is("stairs")) {
            // The values are given by position and must follow the order of Stair's fields.
            bill_.stairs.push_back({e.Number("stepCount"), e.Number("stepHeight"),
                                    e.Number("stepDepth"), e.Number("stepArea"),
                                    e.Number("riserArea")});
            AddSurfaces(e, "Stairs");
        } else if (e.Is("fence") || e.Is("column")) {
            // Their posts and rails are parts of them, not furniture.
            (e.Is("fence") ? bill_.fences : bill_.columns)
                .push_back({{}, e.Number("postCount"), e.Number("length"), e.Number("height")});
        } else if (e.Is("molding")) {
            bill_.moldings.push_back({e.Text("shapeType"), 0.0, e.Number("length"), 0.0});
            AddSurfaces(e, "Moldings");
        } else if (e.Is("model")) {
            const CatalogueName name = ModelName(e);
            // Only the catalogue section "Lights" leads to the lights. A model the catalogue does
            // not know has an empty section and counts as furniture.
            ++(name.section == "Lights" ? bill_.lights : bill_.furniture)[name.title];
        } else if (e.Is("inslab")) {
            const std::string type = e.Text("type");
            const std::string kind = type == "door"       ? "Door"
                                     : type == "window"   ? "Window"
                                     : type == "skylight" ? "Skylight"
                                                          : "Opening";
            // The model inside names the opening; without one the kind serves as the name too. The
            // loop below leaves models out, so a door's model is not counted again as furniture.
            const Element* model = e.Child("model");
            AddOpening(kind, model ? ModelName(*model).title : kind, e.Number("area"));
            for (const Element& child : e.children)
                if (!child.Is("model")) Visit(child, "Skylight shafts");
        } else if (e.Is("hole")) {
            // A hole's own surfaces count towards whatever it was met in, such as "Walls" for a
            // hole in a wall.
            AddOpening("Opening", "Hole", e.Number("area"));
            AddSurfaces(e, usedOn);
        } else if (e.Is("customdoor") || e.Is("customwindow")) {
            const bool door = e.Is("customdoor");
            AddOpening(door ? "Door" : "Window", door ? "Custom door" : "Custom window",
                       e.Number("area"));
            AddSurfaces(e, "Doors and windows");
        } else if (e.Is("covering") || e.Is("shaft")) {
            // These two calls share out the children: AddSurfaces takes those that hold a material
            // and VisitChildren the rest, so no child is handled twice.
            AddSurfaces(e, usedOn);
            VisitChildren(e, usedOn);
        } else {
            // Groups, dormers, objects on slabs, child lists and what else holds objects.
            VisitChildren(e, usedOn);
        }
    }

private:
    // Skips surfaces, the children with a material of their own, because AddSurfaces deals with
    // those.
    void VisitChildren(const Element& e, const std::string& usedOn) {
        for (const Element& child : e.children)
            if (!child.Child("material")) Visit(child, usedOn);
    }

    void VisitSlab(const Element& e, std::vector<Slab>& rows, const char* kind, const char* first,
                   const char* second) {
        // Either surface may be missing; its cell then stays empty.
        const Element* a = e.Child(first);
        const Element* b = e.Child(second);
        rows.push_back({GivenName(e), e.Number("area"), e.Number("thickness"), e.Number("height"),
                        a ? MaterialName(*a) : std::string(),
                        b ? MaterialName(*b) : std::string()});
        AddSurfaces(e, kind);
        // Whatever lies in the slab is visited under the slab's kind, so a covering on a wall is
        // listed as used on "Walls".
        VisitChildren(e, kind);
    }

    void AddOpening(const std::string& kind, const std::string& name, double area) {
        // The first opening of a kind and name creates an entry with zero count and area.
        Counted& counted = bill_.openings[{kind, name}];
        ++counted.count;
        counted.area += area;
    }

    // Every surface of the element: a child that holds a material, with its area.
    void AddSurfaces(const Element& e, const std::string& usedOn) {
        for (const Element& surface : e.children) {
            if (!surface.Child("material")) continue;
            // Keyed by the name that is shown, so surfaces whose materials have the same name are
            // added up in one row.
            MaterialUse& use = bill_.materials[MaterialName(surface)];
            use.area += surface.Number("area");
            if (!usedOn.empty()) use.usedOn.insert(usedOn);
        }
    }

    // The name the page script gave an object, if any.
    static std::string GivenName(const Element& e) {
        const Element* information = e.Child("objectInformation");
        return information ? information->Text("name") : std::string();
    }

    // The site path a content address ends in, in lower case.
    static std::string SitePath(const std::string& url) {
        std::string path = url;
        const size_t scheme = path.find("://");
        if (scheme != std::string::npos) {
            const size_t slash = path.find('/', scheme + 3);
            path = slash == std::string::npos ? std::string() : path.substr(slash + 1);
        }
        path = path.substr(0, path.find_first_of("?#"));
        while (!path.empty() && path[0] == '/') path.erase(0, 1);
        for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return path;
    }

    CatalogueName Named(const std::string& url) const {
        // Both sides are in lower case, here through SitePath and in the map through
        // ReadCatalogueNames; without that the lookup would miss.
        const auto found = names_.find(SitePath(url));
        if (found != names_.end()) return found->second;
        return {"", NameFromFile(SitePath(url))};
    }

    CatalogueName ModelName(const Element& model) const {
        // A name given to the object wins over the catalogue's title, which wins over the file
        // name. The section still comes from the catalogue, so a renamed light stays among the
        // lights.
        CatalogueName name = Named(model.Text("url"));
        const std::string given = GivenName(model);
        if (!given.empty()) name.title = given;
        if (name.title.empty()) name.title = "Unnamed item";
        return name;
    }

    // A surface's material: its given name, else the catalogue's name of its picture, else
    // the picture's file; a painted one with its colour.
    std::string MaterialName(const Element& surface) const {
        const Element* material = surface.Child("material");
        if (!material) return {};
        std::string name = GivenName(*material);
        if (name.empty()) {
            const std::string url = material->Text("url");
            name = url.empty() ? "Plain colour" : Named(url).title;
        }
        // Reached when there is an address but no name can be made from it, such as one that ends
        // in a slash.
        if (name.empty()) name = "Unnamed material";
        const Element* paint = material->Child("paint");
        const Element* colour = paint ? paint->Child("objectInformation") : nullptr;
        if (colour) {
            // Limits a channel to 0 to 255 and drops fractions: -5 gives 0, 127.9 gives 127 and
            // 300 gives 255. Each then fills exactly two hexadecimal digits, so the text below has
            // 17 characters and fits its buffer.
            const auto channel = [colour](const char* key) {
                const double value = colour->Number(key);
                return value < 0.0 ? 0 : value > 255.0 ? 255 : static_cast<int>(value);
            };
            char text[32];
            std::snprintf(text, sizeof text, ", painted #%02X%02X%02X", channel("red"),
                          channel("green"), channel("blue"));
            // The colour becomes part of the name, and so of the key in the materials map: one
            // material in two colours makes two rows.
            name += text;
        }
        return name;
    }

    const CatalogueNames& names_;
    Bill& bill_;
};

// ---- The page ----------------------------------------------------------------------------------

const char kPageStart[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>List of Materials</title>"
    "<style>"
    "body{font-family:sans-serif;font-size:13px;margin:12px 12px 56px 12px;color:#222}"
    "h1{font-size:20px;margin:0 0 4px 0}h2{font-size:15px;margin:18px 0 6px 0}"
    "p.plan{margin:0 0 8px 0;color:#555}"
    "table{border-collapse:collapse;width:100%}"
    "th,td{border:1px solid #b8c4d4;padding:3px 6px;text-align:left}"
    "th{background:#dce6f2}td.n,th.n{text-align:right;white-space:nowrap}"
    "tr.total td{font-weight:bold;background:#f0f4f9}"
    "#bar{position:fixed;left:0;right:0;bottom:0;height:52px;background:#fff;"
    "border-top:1px solid #ccc}"
    "#close{position:absolute;right:16px;bottom:12px;width:80px;height:28px}"
    "</style></head><body><h1>List of Materials</h1>";
// "Close", at the window's bottom right corner, closes it.
const char kPageEnd[] =
    "<div id=\"bar\"><button id=\"close\" onclick=\"window.close()\">Close</button></div>"
    "</body></html>";

// Filled by position where tables are made, so the order of the fields matters. Headers, numeric
// flags and the cells of each row go by the same column index; an empty `total` means no total
// row.
struct Table {
    std::string title;
    std::vector<std::string> headers;
    // Columns whose numbers are aligned right.
    std::vector<bool> numeric;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> total;
};

// A table without rows adds nothing to the page, which is how BillOfMaterialsPage can tell that a
// plan is empty.
void Render(const Table& table, std::string& page) {
    if (table.rows.empty()) return;
    // Every cell passes through here and is escaped, since names come from the bill and the
    // catalogue. A column without a flag is aligned left.
    const auto cell = [&table](const char* tag, size_t column, const std::string& text) {
        const bool right = column < table.numeric.size() && table.numeric[column];
        return std::string("<") + tag + (right ? " class=\"n\">" : ">") + EscapeHtml(text) + "</" +
               tag + ">";
    };
    page += "<h2>" + EscapeHtml(table.title) + "</h2><table><tr>";
    for (size_t c = 0; c < table.headers.size(); ++c) page += cell("th", c, table.headers[c]);
    page += "</tr>";
    const auto row = [&](const std::vector<std::string>& cells, const char* kind) {
        page += kind;
        for (size_t c = 0; c < cells.size(); ++c) page += cell("td", c, cells[c]);
        page += "</tr>";
    };
    for (const auto& cells : table.rows) row(cells, "<tr>");
    if (!table.total.empty()) row(table.total, "<tr class=\"total\">");
    page += "</table>";
}

class Units {
public:
    // Length reads the same setting back to decide on its suffix, so the index must agree in both
    // places.
    explicit Units(bool metric) { settings_.SetBoolean(7, metric); }
    std::string Length(double inches) const {
        const std::string text = FormatLength(settings_, inches, false, 1);
        return settings_.GetBoolean(7) ? text + " m" : text;
    }
    std::string Area(double squareInches) const {
        return FormatLength(settings_, squareInches, true, 0);
    }
    // A count sent as a number, within what a plan can hold.
    static std::string Count(double value) {
        // Limited before rounding, so lround stays within a long even where that has 32 bits: -3
        // gives 0, 2.6 gives 3 and 5e12 gives 1000000000.
        return std::to_string(value < 0.0 ? 0L : value > 1e9 ? 1000000000L : std::lround(value));
    }

private:
    GlobalState settings_;
};

// The height column shows the bill's height: a wall's height, a roof's lowest point; with
// `top`, for a flat slab (whose bill gives its foot), the level of its top.
Table SlabTable(const char* title, const char* one, const std::vector<Slab>& slabs,
                const char* heightHeader, bool top, const char* firstSurface,
                const char* secondSurface, const Units& units) {
    Table table{title,
                {one, heightHeader, "Thickness", "Area", firstSurface, secondSurface},
                {false, true, true, true, false, false},
                {},
                {}};
    double total = 0.0;
    for (size_t i = 0; i < slabs.size(); ++i) {
        const Slab& s = slabs[i];
        // With `top`, a foot at 96 inches and a thickness of 12 give a level of 108.
        const double height = top ? s.height + s.thickness : s.height;
        // An unnamed slab shows its place in the whole list, named ones counted: after two named
        // walls the third is "3".
        table.rows.push_back({s.name.empty() ? std::to_string(i + 1) : s.name, units.Length(height),
                              units.Length(s.thickness), units.Area(s.area), s.inside, s.outside});
        total += s.area;
    }
    // A single row would only be repeated by a total, so there is none. The empty cells keep the
    // sum under "Area".
    if (slabs.size() > 1) table.total = {"Total", "", "", units.Area(total), "", ""};
    return table;
}

Table CountTable(const char* title, const char* one, const std::map<std::string, int>& counts) {
    Table table{title, {one, "Count"}, {false, true}, {}, {}};
    int total = 0;
    for (const auto& [name, count] : counts) {
        table.rows.push_back({name, std::to_string(count)});
        total += count;
    }
    if (counts.size() > 1) table.total = {"Total", std::to_string(total)};
    return table;
}

// The plan's file name without its folders and ending.
std::string PlanTitle(const std::string& path) {
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    // The ending is compared without case, so "Plans\House.KVP" gives "House". A name that is
    // nothing but ".kvp" is kept.
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".kvp") == 0)
        name.resize(name.size() - 4);
    return name.empty() ? "Untitled" : name;
}

}  // namespace

// Each line holds a path, a section and a title, separated by tabs. The title takes the rest of
// the line, further tabs included. Lines with fewer than two tabs or an empty path are skipped,
// and a repeated path keeps its last entry. Paths should have no leading slash, because SitePath
// strips it from the addresses looked up.
CatalogueNames ReadCatalogueNames(const std::string& text) {
    CatalogueNames names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find('\t');
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos || first == 0) continue;
        std::string path = line.substr(0, first);
        for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names[path] = {line.substr(first + 1, second - first - 1), line.substr(second + 1)};
    }
    return names;
}

std::string NoBillOfMaterialsPage() {
    return std::string(kPageStart) + "<p>No list of materials was sent for this plan yet.</p>" +
           kPageEnd;
}

std::string BillOfMaterialsPage(const std::string& xml, const CatalogueNames& names) {
    Element root;
    // The root's kind is asked only after a successful read, as a failed one leaves the tree
    // incomplete.
    if (!BillReader(xml).Read(&root) || !root.Is("plan"))
        return std::string(kPageStart) +
               "<p>The list of materials that was sent cannot be read.</p>" + kPageEnd;
    Bill bill;
    Collector collector(names, bill);
    for (const Element& child : root.children) collector.Visit(child, "");
    // Made after the walk, so the metric setting holds for every table wherever fileInformation
    // stands among the root's children.
    const Units units(bill.metric);

    std::string page = kPageStart;
    page += "<p class=\"plan\">Plan: <b>" + EscapeHtml(PlanTitle(bill.plan)) + "</b> &middot; " +
            (bill.metric ? "lengths in metres, areas in square metres"
                         : "lengths in feet and inches, areas in square feet") +
            "</p>";
    // Remembers where the tables begin; if the size is the same after the last one, none had a
    // row.
    const size_t before = page.size();

    Render(SlabTable("Walls", "Wall", bill.walls, "Height", false, "Inside", "Outside", units),
           page);
    Render(SlabTable("Floors", "Floor", bill.floors, "Level", true, "Top", "Underside", units),
           page);
    Render(SlabTable("Roofs", "Roof", bill.roofs, "Lowest point", false, "Top", "Underside", units),
           page);
    Render(SlabTable("Countertops", "Countertop", bill.counters, "Level", true, "Top", "Underside",
                     units),
           page);

    Table stairs{"Stairs",
                 {"Stair", "Steps", "Step height", "Step depth", "Tread area", "Riser area"},
                 {false, true, true, true, true, true},
                 {},
                 {}};
    for (size_t i = 0; i < bill.stairs.size(); ++i) {
        const Stair& s = bill.stairs[i];
        stairs.rows.push_back({std::to_string(i + 1), Units::Count(s.steps),
                               units.Length(s.stepHeight), units.Length(s.stepDepth),
                               units.Area(s.treadArea), units.Area(s.riserArea)});
    }
    Render(stairs, page);

    Table openings{"Doors and Windows",
                   {"Item", "Kind", "Count", "Opening area"},
                   {false, false, true, true},
                   {},
                   {}};
    // The map sorts by kind first and name second, so doors stay together although the name is
    // shown in the first column.
    for (const auto& [key, counted] : bill.openings)
        openings.rows.push_back(
            {key.second, key.first, std::to_string(counted.count), units.Area(counted.area)});
    Render(openings, page);

    Render(CountTable("Furniture", "Item", bill.furniture), page);
    Render(CountTable("Lights", "Light", bill.lights), page);

    const auto runs = [&units](const char* title, const char* one, const std::vector<Run>& list,
                               bool withHeight) {
        Table table{title, {one, "Posts", "Length"}, {false, true, true}, {}, {}};
        // Header, flag and, further down, the cell are added under the same condition, which keeps
        // the columns in step.
        if (withHeight) {
            table.headers.push_back("Height");
            table.numeric.push_back(true);
        }
        for (size_t i = 0; i < list.size(); ++i) {
            const Run& r = list[i];
            table.rows.push_back(
                {std::to_string(i + 1), Units::Count(r.posts), units.Length(r.length)});
            if (withHeight) table.rows.back().push_back(units.Length(r.height));
        }
        return table;
    };
    Render(runs("Fences", "Fence", bill.fences, false), page);
    Render(runs("Columns", "Column row", bill.columns, true), page);
    Table moldings{"Moldings", {"Molding", "Profile", "Length"}, {false, false, true}, {}, {}};
    for (size_t i = 0; i < bill.moldings.size(); ++i)
        moldings.rows.push_back(
            {std::to_string(i + 1), bill.moldings[i].name, units.Length(bill.moldings[i].length)});
    Render(moldings, page);

    Table materials{"Materials", {"Material", "Area", "Used on"}, {false, true, false}, {}, {}};
    for (const auto& [name, use] : bill.materials) {
        std::string usedOn;
        // Joins the places with commas: "Floors" and "Walls" become "Floors, Walls". A material
        // met only at the top level leaves the cell empty.
        for (const std::string& kind : use.usedOn) usedOn += (usedOn.empty() ? "" : ", ") + kind;
        materials.rows.push_back({name, units.Area(use.area), usedOn});
    }
    Render(materials, page);

    if (page.size() == before) page += "<p>The plan holds nothing to list yet.</p>";
    return page + kPageEnd;
}

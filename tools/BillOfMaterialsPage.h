#pragma once

#include <map>
#include <string>

// The list of materials as a person reads it: the bill of materials the editor posted
// (its XML, as sent) shown as tables by kind. Walls, floors, roofs and the other building
// elements with their sizes and surfaces; doors, windows and other openings, furniture
// and lights counted by their catalogue names; materials by name with the area they
// cover. Lengths and areas are given in the plan's units (feet and inches, or metres).
//
// The bill comes from outside: it is read with bounds (nesting, number of elements), its
// numbers are used only when they are finite, and every text of it is escaped on the
// page. A bill that cannot be read gives a page that says so.

// What the catalogue calls a piece, by the site path its content address ends in (in
// lower case): the section of the catalogue ("Furniture", "Lights", "Materials", ...) and
// the title.
struct CatalogueName {
    std::string section;
    std::string title;
};
using CatalogueNames = std::map<std::string, CatalogueName>;

// Where the site keeps the catalogue's names.
inline constexpr const char* kCatalogueNamesPath = "catalogue/names.txt";

// Reads the site's list of names: "<site path>\t<section>\t<title>" a line; other lines
// are left out.
CatalogueNames ReadCatalogueNames(const std::string& text);

// The page for the bill `xml`.
std::string BillOfMaterialsPage(const std::string& xml, const CatalogueNames& names);
// The page when no bill was sent for the plan.
std::string NoBillOfMaterialsPage();

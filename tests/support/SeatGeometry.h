#pragma once

#include <string>

#include "foundation/KeyDataList.h"
#include "support/GeometryFile.h"

// Catalogue geometry of a chair whose seat is a sub-object ("Seat"), and of two pieces
// that take the seat's place (each closed, seen from any side); the description of such
// a piece.
namespace seat_geometry {

// The chair: a base 40 across and 10 high at the origin, its seat (one part) on top.
inline GeometryFile Chair() {
    GeometryFile chair;
    chair.ClosedBox({-20, 0, -20}, {40, 10, 40}).PartEnd().SubObject("Seat");
    chair.ClosedBox({-15, 10, -15}, {30, 6, 30}).PartEnd().LevelEnd().End();
    return chair;
}

// A cushion for the seat: one part, taller than the chair's own seat.
inline GeometryFile Cushion() {
    GeometryFile cushion;
    cushion.ClosedBox({-15, 10, -15}, {30, 12, 30}).PartEnd().End();
    return cushion;
}

// A velvet seat: two parts, one above the other.
inline GeometryFile Velvet() {
    GeometryFile velvet;
    velvet.ClosedBox({-16, 10, -16}, {32, 4, 32}).PartEnd();
    velvet.ClosedBox({-16, 14, -16}, {32, 4, 32}).PartEnd().End();
    return velvet;
}

// Makes `item` the catalogue's description of a piece for a model's seat, its geometry at
// `geometry` (a path on the item's own server, "3d/velvet.3c_"); answers the description's
// model, for more keys.
inline KeyDataList* SeatPiece(KeyDataList& item, const std::string& geometry) {
    KeyDataList* model = item.AddSublist("Model");
    model->AddString("URLwithoutDomain", geometry);
    model->AddString("subObjectName", "Seat");
    return model;
}

// The bytes of a geometry file, as a server gives them.
inline std::string Bytes(const GeometryFile& g) {
    return std::string(g.bytes.begin(), g.bytes.end());
}

}  // namespace seat_geometry

/*
 * Builds a binary stream in memory for tests and writes it to disk in one go. Every append goes
 * through the typed writers down to one raw byte copy, and each returns the object, so calls chain
 * and their order is the order in the stream. Larger shapes are composed from the same vertex and
 * face tokens. Nothing checks indices, counts or nesting, so the caller answers for a well-formed
 * stream.
 */
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Writes model geometry token streams for tests: each call appends one token with its
// payload, little-endian.
//
//   GeometryFile g;
//   g.Vertices({0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {{32767, 0, 0}, {0, 32767, 0}})
//    .Faces({{0, 1, 2, 7, 0}}).PartEnd().End();
//   g.Save(folder + "m.geo");
class GeometryFile {
public:
    using Triple = std::array<double, 3>;
    // Written field by field, 14 bytes a face; copying the struct whole would add its padding to
    // the stream.
    struct Face {
        uint32_t a, b, c;
        uint8_t edgeFlags;
        uint8_t smoothingGroup;
    };

    GeometryFile& Token(uint16_t t) { return U16(t); }
    GeometryFile& U16(uint16_t v) { return Raw(&v, 2); }
    GeometryFile& U32(uint32_t v) { return Raw(&v, 4); }
    GeometryFile& I16(int16_t v) { return Raw(&v, 2); }
    GeometryFile& Byte(uint8_t v) { return Raw(&v, 1); }
    GeometryFile& Double(double v) { return Raw(&v, 8); }
    GeometryFile& Doubles(const Triple& t) { return Double(t[0]).Double(t[1]).Double(t[2]); }
    GeometryFile& Text(const std::string& s) { return Raw(s.data(), s.size()); }

    // Token 1 with the first vertex and one record per further vertex.
    GeometryFile& Vertices(const Triple& first, const Triple& range, const Triple& offset,
                           const std::vector<std::array<int16_t, 3>>& steps) {
        // The count includes the first vertex, which is stored as doubles and has no step record,
        // so two steps give a count of 3.
        Token(1)
            .U32(static_cast<uint32_t>(steps.size() + 1))
            .Doubles(first)
            .Doubles(range)
            .Doubles(offset);
        for (const auto& s : steps) I16(s[0]).I16(s[1]).I16(s[2]);
        return *this;
    }
    // A unit triangle in the file's x-y plane at height z: (0,0), (1,0), (0,1).
    GeometryFile& Triangle(double z = 0.0, uint8_t edgeFlags = 7) {
        // Steps count from the first vertex, not from the one before: 32767 spans the full range
        // of 1, giving (1, 0) and then (0, 1). All z steps are 0, which keeps the triangle at z.
        Vertices({0, 0, z}, {1, 1, 1}, {0, 0, 0}, {{32767, 0, 0}, {0, 32767, 0}});
        return Faces({{0, 1, 2, edgeFlags, 0}});
    }
    GeometryFile& Faces(const std::vector<Face>& faces) {
        Token(2).U32(static_cast<uint32_t>(faces.size()));
        for (const Face& f : faces)
            U32(f.a).U32(f.b).U32(f.c).Byte(f.edgeFlags).Byte(f.smoothingGroup);
        return *this;
    }
    GeometryFile& TexCoords(std::array<double, 2> first, std::array<double, 2> range,
                            std::array<double, 2> offset,
                            const std::vector<std::array<int8_t, 2>>& steps) {
        Token(3).U32(static_cast<uint32_t>(steps.size() + 1));
        Double(first[0]).Double(first[1]).Double(range[0]).Double(range[1]);
        Double(offset[0]).Double(offset[1]);
        // The cast keeps the bit pattern of a negative step: -1 is written as 0xFF.
        for (const auto& s : steps)
            Byte(static_cast<uint8_t>(s[0])).Byte(static_cast<uint8_t>(s[1]));
        return *this;
    }
    GeometryFile& TexIndices(const std::vector<std::array<uint32_t, 3>>& indices) {
        Token(4).U32(static_cast<uint32_t>(indices.size()));
        for (const auto& i : indices) U32(i[0]).U32(i[1]).U32(i[2]);
        return *this;
    }
    GeometryFile& OutlinePoints(const std::vector<Triple>& points, uint16_t token = 9) {
        Token(token).U32(static_cast<uint32_t>(points.size()));
        for (const auto& p : points) Doubles(p);
        // The closing zero word follows the points even when the list is empty.
        return U16(0);
    }
    // Token 12; the transform is the identity with the pivot in its last row.
    GeometryFile& Animation(uint8_t kind, const Triple& pivot, const Triple& axis, double radians,
                            const Triple& translation) {
        Token(12).Byte(kind);
        // Writes the first three rows of four; i = 0, 5 and 10 fall on the diagonal. The pivot and
        // a final 1.0 make up the fourth row.
        for (int i = 0; i < 12; ++i) Double(i % 5 == 0 ? 1.0 : 0.0);
        Doubles(pivot).Double(1.0);
        return Doubles(axis).Double(radians).Doubles(translation);
    }
    GeometryFile& MaterialRef(int16_t index) { return Token(13).I16(index); }
    GeometryFile& PartEnd() { return Token(14); }
    GeometryFile& GroupBegin() { return Token(10); }
    GeometryFile& LevelEnd() { return Token(11); }
    // No length is written, so the semicolon alone marks where the name ends.
    GeometryFile& SubObject(const std::string& name) { return Token(19).Text(name + ";"); }
    GeometryFile& SubObjectTransform(const std::array<double, 16>& m) {
        Token(21);
        for (double v : m) Double(v);
        return *this;
    }
    GeometryFile& End() { return Token(0x00FF); }

    // The vertices and faces of a closed box with its corner at `first`, `size` across,
    // each face wound both ways: it shows and picks from any side.
    GeometryFile& ClosedBox(const Triple& first, const Triple& size) {
        std::vector<std::array<int16_t, 3>> corners;
        // Bits 0, 1 and 2 of i choose the far side in x, y and z: corner 5 is far in x and z.
        // Corner 0 is `first` itself, so the loop starts at 1.
        for (int i = 1; i < 8; ++i)
            corners.push_back({int16_t(i & 1 ? 32767 : 0), int16_t(i & 2 ? 32767 : 0),
                               int16_t(i & 4 ? 32767 : 0)});
        std::vector<Face> faces;
        // Each row goes round the rim of one side, so that the cut from its first to its third
        // corner splits it into two triangles.
        const uint32_t quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                      {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        for (const auto& q : quads) {
            faces.push_back({q[0], q[1], q[2], 7, 0});
            faces.push_back({q[0], q[2], q[3], 7, 0});
            // The same two triangles with their last two corners swapped, which turns the winding;
            // the box has 24 faces in all.
            faces.push_back({q[0], q[2], q[1], 7, 0});
            faces.push_back({q[0], q[3], q[2], 7, 0});
        }
        return Vertices(first, size, {0, 0, 0}, corners).Faces(faces);
    }

    // Replaces an existing file and keeps the bytes, so the stream can be saved again. A path that
    // cannot be opened gives false.
    bool Save(const std::string& path) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    }

    std::vector<uint8_t> bytes;

private:
    // Copies the bytes in the machine's own order, so the stream is little-endian where the
    // machine is.
    GeometryFile& Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
};

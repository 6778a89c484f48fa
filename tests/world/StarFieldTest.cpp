// The star catalogue's records and the quads of the star field, from catalogues
// written record by record in the test.
#include "StarCatalogue.h"
#include "StarField.h"

#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {
struct RecordFields {
    uint32_t hd = 0;
    float ra = 0, dec = 0, magnitude = 0, absoluteMagnitude = 0, distance = 0, size = 0;
    uint8_t red = 0, green = 0, blue = 0;
    const char* spectral = "";
    const char* constellation = "";
    const char* greek = "";
    uint8_t superscript = 0;
    const char* name = "";
};

void PutUInt32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutFloat(std::vector<uint8_t>& bytes, size_t offset, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutUInt32(bytes, offset, bits);
}

void PutText(std::vector<uint8_t>& bytes, size_t offset, size_t width, const char* text)
{
    std::memcpy(&bytes[offset], text, std::min(width, std::strlen(text)));
}

void AppendRecord(std::vector<uint8_t>& bytes, const RecordFields& f)
{
    const size_t at = bytes.size();
    bytes.resize(at + StarCatalogue::RecordSize);
    PutUInt32(bytes, at, f.hd);
    PutFloat(bytes, at + 4, f.ra);
    PutFloat(bytes, at + 8, f.dec);
    PutFloat(bytes, at + 12, f.magnitude);
    PutFloat(bytes, at + 16, f.absoluteMagnitude);
    PutFloat(bytes, at + 20, f.distance);
    PutFloat(bytes, at + 24, f.size);
    bytes[at + 28] = f.red;
    bytes[at + 29] = f.green;
    bytes[at + 30] = f.blue;
    PutText(bytes, at + 32, 13, f.spectral);
    PutText(bytes, at + 45, 20, f.constellation);
    PutText(bytes, at + 65, 8, f.greek);
    bytes[at + 73] = f.superscript;
    PutText(bytes, at + 74, 18, f.name);
}

Star MakeStar(float ra, float dec, float magnitude, uint32_t colour = 0x00ffffff)
{
    RecordFields f;
    f.ra = ra;
    f.dec = dec;
    f.magnitude = magnitude;
    std::vector<uint8_t> bytes;
    AppendRecord(bytes, f);
    Star star = StarCatalogue::Parse(bytes.data(), bytes.size()).at(0);
    star.colour = colour;
    return star;
}

D3DXVECTOR3 Corner(const StarFieldMesh& mesh, size_t vertex)
{
    const float* p = mesh.vertices.at(vertex).position;
    return D3DXVECTOR3(p[0], p[1], p[2]);
}

float QuadSide(const StarFieldMesh& mesh, size_t star)
{
    const D3DXVECTOR3 side = Corner(mesh, star * 4 + 1) - Corner(mesh, star * 4);
    return D3DXVec3Length(&side);
}

TEST(StarCatalogue, ReadsEveryFieldOfARecord)
{
    RecordFields sirius;
    sirius.hd = 48915;
    sirius.ra = 101.287f;
    sirius.dec = -16.716f;
    sirius.magnitude = -1.44f;
    sirius.absoluteMagnitude = 1.45f;
    sirius.distance = 2.64f;
    sirius.size = 3.5f;
    sirius.red = 0xaa;
    sirius.green = 0xbb;
    sirius.blue = 0xff;
    sirius.spectral = "A1V";
    sirius.constellation = "Canis Major";
    sirius.greek = "Alpha";
    sirius.superscript = 1;
    sirius.name = "Sirius";
    RecordFields full;
    full.spectral = "ABCDEFGHIJKLMNOP"; // fills its 13 bytes without a NUL
    full.name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<uint8_t> bytes;
    AppendRecord(bytes, sirius);
    AppendRecord(bytes, full);

    const std::vector<Star> stars = StarCatalogue::Parse(bytes.data(), bytes.size());
    ASSERT_EQ(stars.size(), 2u);
    const Star& s = stars[0];
    EXPECT_EQ(s.hdNumber, 48915u);
    EXPECT_FLOAT_EQ(s.rightAscension, 101.287f);
    EXPECT_FLOAT_EQ(s.declination, -16.716f);
    EXPECT_FLOAT_EQ(s.apparentMagnitude, -1.44f);
    EXPECT_FLOAT_EQ(s.absoluteMagnitude, 1.45f);
    EXPECT_FLOAT_EQ(s.distance, 2.64f);
    EXPECT_FLOAT_EQ(s.size, 3.5f);
    EXPECT_EQ(s.colour, 0x00ffbbaau);
    EXPECT_EQ(s.spectralClass, "A1V");
    EXPECT_EQ(s.constellation, "Canis Major");
    EXPECT_EQ(s.greekLetter, "Alpha");
    EXPECT_EQ(s.superscript, 1);
    EXPECT_EQ(s.properName, "Sirius");
    EXPECT_EQ(stars[1].spectralClass, "ABCDEFGHIJKLM");
    EXPECT_EQ(stars[1].properName, "ABCDEFGHIJKLMNOPQR");

    // On the sphere, at the sky's orientation for J2000.0: the hour angle is the
    // right ascension less 280.46 degrees.
    const float h = (101.287f - 280.46062f) * 0.017453292f;
    const float d = -16.716f * 0.017453292f;
    EXPECT_NEAR(s.position.x, 300000 * std::cos(d) * std::sin(h), 1.0);
    EXPECT_NEAR(s.position.y, -300000 * std::cos(d) * std::cos(h), 1.0);
    EXPECT_NEAR(s.position.z, 300000 * std::sin(d), 1.0);
}

TEST(StarCatalogue, ReadsWholeRecordsAndLogsTheRest)
{
    std::vector<uint8_t> bytes;
    AppendRecord(bytes, {});
    AppendRecord(bytes, {});
    struct Case {
        size_t size, stars;
        bool logged;
    } cases[] = {{0, 0, false}, {91, 0, true}, {92, 1, false}, {100, 1, true}, {183, 1, true}, {184, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const size_t logBefore = MainLog.GetText().size();
        EXPECT_EQ(StarCatalogue::Parse(bytes.data(), c.size).size(), c.stars);
        const std::string logged = MainLog.GetText().substr(logBefore);
        EXPECT_EQ(logged.find("Star catalogue") != std::string::npos, c.logged) << logged;
    }
}

TEST(StarCatalogue, MissingCatalogueGivesNoStars)
{
    // The test has no resources, so the main storage has no "stars.bin".
    EXPECT_TRUE(StarCatalogue::Read().empty());
}

TEST(StarField, SelectsTheVisibleStarsAndIndexesTheirQuads)
{
    const std::vector<Star> stars = {MakeStar(10, 20, 7.5f), MakeStar(30, 40, 1.0f), MakeStar(50, 60, 7.0f),
                                     MakeStar(70, -5, 3.0f)};
    StarFieldTuning tuning;
    const StarFieldMesh mesh = StarField::Build(stars, tuning);
    EXPECT_EQ(mesh.starCount, 3u);
    ASSERT_EQ(mesh.vertices.size(), 12u);
    const std::vector<uint32_t> expected = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 8, 9, 10, 10, 11, 8};
    EXPECT_EQ(mesh.indices, expected);
    const float texCoords[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (size_t i = 0; i < mesh.vertices.size(); i++) {
        EXPECT_EQ(mesh.vertices[i].u, texCoords[i % 4][0]);
        EXPECT_EQ(mesh.vertices[i].v, texCoords[i % 4][1]);
        // The twinkle phases are the star's, 0 to pi.
        EXPECT_EQ(mesh.vertices[i].twinkle[0], mesh.vertices[i / 4 * 4].twinkle[0]);
        EXPECT_GE(mesh.vertices[i].twinkle[1], 0.0f);
        EXPECT_LE(mesh.vertices[i].twinkle[1], 3.1416f);
    }

    // Raising the limit brings in the faint star; nothing visible gives nothing.
    tuning.minVisibleMagnitude = 8;
    EXPECT_EQ(StarField::Build(stars, tuning).starCount, 4u);
    tuning.minVisibleMagnitude = 0;
    const StarFieldMesh none = StarField::Build(stars, tuning);
    EXPECT_EQ(none.starCount, 0u);
    EXPECT_TRUE(none.vertices.empty());
    EXPECT_TRUE(none.indices.empty());
}

TEST(StarField, SizesRunFromTheBrightestToTheFaintest)
{
    const std::vector<Star> stars = {MakeStar(10, 20, 1.0f), MakeStar(30, 40, 4.0f), MakeStar(50, 60, 7.0f)};
    StarFieldTuning tuning;
    tuning.minVisibleScale = 1.5f;
    tuning.maxVisibleScale = 4.5f;
    tuning.scalePowerFactor = 1;
    StarFieldMesh mesh = StarField::Build(stars, tuning);
    EXPECT_NEAR(QuadSide(mesh, 0), 4500, 0.5);
    EXPECT_NEAR(QuadSide(mesh, 1), 3000, 0.5);
    EXPECT_NEAR(QuadSide(mesh, 2), 1500, 0.5);
    tuning.scalePowerFactor = 2;
    mesh = StarField::Build(stars, tuning);
    EXPECT_NEAR(QuadSide(mesh, 1), 2250, 0.5);
}

TEST(StarField, EquallyBrightStarsGetAProperSize)
{
    const std::vector<Star> stars = {MakeStar(10, 20, 5.0f), MakeStar(30, 40, 5.0f)};
    StarFieldTuning tuning;
    tuning.minVisibleMagnitude = 5.0f;
    tuning.maxVisibleScale = 3.0f;
    const StarFieldMesh mesh = StarField::Build(stars, tuning);
    ASSERT_EQ(mesh.starCount, 2u);
    EXPECT_NEAR(QuadSide(mesh, 0), 3000, 0.5);
    EXPECT_NEAR(QuadSide(mesh, 1), 3000, 0.5);
}

TEST(StarField, EveryQuadIsASquareFacingTheCentre)
{
    // Among them stars on the +X and -X axes (hour angles +90 and -90 degrees) and
    // at the poles.
    const float ra0 = 280.46061837f;
    const std::vector<Star> stars = {
        MakeStar(ra0 + 90 - 360, 0, 2), MakeStar(ra0 - 90, 0, 2), MakeStar(0, 90, 2), MakeStar(0, -90, 2),
        MakeStar(123, 45, 2),           MakeStar(300, -60, 2)};
    StarFieldTuning tuning;
    const StarFieldMesh mesh = StarField::Build(stars, tuning);
    ASSERT_EQ(mesh.starCount, stars.size());
    for (size_t s = 0; s < stars.size(); s++) {
        SCOPED_TRACE(s);
        D3DXVECTOR3 n = stars[s].position / StarSphereRadius;
        D3DXVECTOR3 centre(0, 0, 0);
        for (int i = 0; i < 4; i++)
            centre += Corner(mesh, s * 4 + i) / 4;
        const D3DXVECTOR3 offset = centre - stars[s].position;
        EXPECT_LT(D3DXVec3Length(&offset), 1.0f);
        for (int i = 0; i < 4; i++) {
            const D3DXVECTOR3 edge = Corner(mesh, s * 4 + (i + 1) % 4) - Corner(mesh, s * 4 + i);
            EXPECT_NEAR(D3DXVec3Length(&edge), 2000, 0.5);
            EXPECT_NEAR(D3DXVec3Dot(&edge, &n), 0, 0.5);
        }
    }
    const D3DXVECTOR3 plusX = stars[0].position / StarSphereRadius;
    EXPECT_NEAR(plusX.x, 1, 1e-6);
}

TEST(StarField, ColoursAreRedGreenBlueWithTheMagnitudeAlpha)
{
    // The record's bytes red 0xff, green 0x80, blue 0x20 make an orange star.
    EXPECT_EQ(StarField::StarColour(0x002080ff, 1.0f), 0xffff8020u);
    EXPECT_EQ(StarField::StarColour(0x00ffeedd, 0.0f), 0x00ddeeffu);
    EXPECT_EQ(StarField::StarColour(0x00ffeedd, 0.5f) >> 24, 127u);

    StarFieldTuning tuning;
    tuning.minVisibleMagnitude = 40;
    tuning.alphaBegin = 0.2f;
    tuning.alphaEnd = 0.8f;
    const std::vector<Star> stars = {MakeStar(10, 0, 35, 0x002080ff), MakeStar(10, 0, -1.47f), MakeStar(10, 0, 15)};
    const StarFieldMesh mesh = StarField::Build(stars, tuning);
    EXPECT_EQ(mesh.vertices[0].diffuse, (51u << 24) | 0x00ff8020u);
    EXPECT_EQ(mesh.vertices[4].diffuse >> 24, 204u);
    // Between the bounds the alpha follows the magnitude: z = 16.5 / 32.97.
    EXPECT_EQ(mesh.vertices[8].diffuse >> 24, static_cast<uint32_t>(16.5f / 32.97f * 255));
}

TEST(StarField, RebuildsGiveNewTwinklePhases)
{
    const std::vector<Star> stars = {MakeStar(10, 20, 1.0f), MakeStar(30, 40, 2.0f)};
    const StarFieldMesh first = StarField::Build(stars, {});
    const StarFieldMesh second = StarField::Build(stars, {});
    EXPECT_NE(first.vertices[0].twinkle[0], second.vertices[0].twinkle[0]);
}
} // namespace

// The star catalogue generator: colours from B-V, names from Bayer designations, and
// the catalogue the build converted from KStars' star data, read back by the sky's reader.
#include "StarCatalogue.h"
#include "StarRecordWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace {
TEST(StarGen, ColoursRunFromBlueWhiteToOrangeRed)
{
    struct Case {
        double colourIndex;
        // Which channel leads: blue-white stars have blue >= red, cool ones red > green > blue.
        bool blueWhite;
    } cases[] = {{-0.3, true}, {0.0, true}, {1.2, false}, {1.85, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colourIndex);
        const std::array<uint8_t, 3> rgb = StarRecordWriter::ColourOfIndex(c.colourIndex);
        if (c.blueWhite) {
            EXPECT_EQ(rgb[2], 255);
            EXPECT_LT(rgb[0], 255);
        } else {
            EXPECT_EQ(rgb[0], 255);
            EXPECT_GT(rgb[1], rgb[2]);
            EXPECT_LT(rgb[2], 200);
        }
    }
    // The sun (B-V 0.65, about 5800 K) is nearly white, a little warm.
    const std::array<uint8_t, 3> sun = StarRecordWriter::ColourOfIndex(0.65);
    EXPECT_EQ(sun[0], 255);
    EXPECT_GT(sun[1], 225);
    EXPECT_GT(sun[2], 200);
    // Out-of-range indices are held at the ends of the relation.
    EXPECT_EQ(StarRecordWriter::ColourOfIndex(9.0), StarRecordWriter::ColourOfIndex(2.0));
}

TEST(StarGen, RecordsReadBackThroughTheSkysReader)
{
    KStarsStar star;
    star.rightAscensionHours = 5.919529;
    star.declination = 7.40704;
    star.parallax = 6.55;
    star.hd = 39801;
    star.magnitude = 0.57;
    star.colourIndex = 1.85;
    star.spectralType = "M2";
    star.bayerName = "kap1Ori";
    star.longName = "A name far longer than its field";
    const std::map<std::string, std::string> constellations = {{"Ori", "Orion"}};
    const std::vector<uint8_t> bytes = StarRecordWriter::Record(star, constellations);
    ASSERT_EQ(bytes.size(), StarCatalogue::RecordSize);
    const std::vector<Star> stars = StarCatalogue::Parse(bytes.data(), bytes.size());
    ASSERT_EQ(stars.size(), 1u);
    const Star& s = stars[0];
    EXPECT_EQ(s.hdNumber, 39801u);
    EXPECT_NEAR(s.rightAscension, 88.792935, 1e-4);
    EXPECT_NEAR(s.declination, 7.40704, 1e-5);
    EXPECT_FLOAT_EQ(s.apparentMagnitude, 0.57f);
    EXPECT_NEAR(s.distance, 152.67, 0.01);
    EXPECT_NEAR(s.absoluteMagnitude, 0.57 + 5 * std::log10(6.55e-3) + 5, 1e-4);
    EXPECT_EQ(s.spectralClass, "M2");
    EXPECT_EQ(s.constellation, "Orion");
    EXPECT_EQ(s.greekLetter, "Kappa");
    EXPECT_EQ(s.superscript, 1);
    EXPECT_EQ(s.properName, "A name far longer"); // 17 characters and the NUL
    const std::array<uint8_t, 3> rgb = StarRecordWriter::ColourOfIndex(1.85);
    EXPECT_EQ(s.colour, rgb[0] | rgb[1] << 8 | rgb[2] << 16);

    // No parallax: no distance; a Flamsteed number is no Greek letter.
    star.parallax = 0;
    star.bayerName = "61 Cyg";
    const std::vector<uint8_t> other = StarRecordWriter::Record(star, constellations);
    const Star o = StarCatalogue::Parse(other.data(), other.size()).at(0);
    EXPECT_EQ(o.distance, 0.0f);
    EXPECT_EQ(o.greekLetter, "");
    EXPECT_EQ(o.constellation, "");
}

TEST(StarGen, TheBuiltCatalogue)
{
    std::ifstream in(QUELLMOOR_STARS_BIN, std::ios::binary);
    ASSERT_TRUE(in);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size() % StarCatalogue::RecordSize, 0u);
    const std::vector<Star> stars = StarCatalogue::Parse(bytes.data(), bytes.size());
    size_t toSeventh = 0;
    const Star* sirius = nullptr;
    const Star* betelgeuse = nullptr;
    for (const Star& star : stars) {
        toSeventh += star.apparentMagnitude <= 7.0f;
        if (star.properName == "Sirius")
            sirius = &star;
        if (star.properName == "Betelgeuse")
            betelgeuse = &star;
    }
    EXPECT_GT(toSeventh, 14000u);
    EXPECT_LT(toSeventh, 17000u);
    ASSERT_TRUE(sirius);
    EXPECT_EQ(sirius->hdNumber, 48915u);
    EXPECT_NEAR(sirius->rightAscension, 101.2885, 1e-3);
    EXPECT_NEAR(sirius->declination, -16.7131, 1e-3);
    EXPECT_NEAR(sirius->apparentMagnitude, -1.44, 1e-3);
    EXPECT_NEAR(sirius->distance, 2.64, 0.01);
    EXPECT_EQ(sirius->constellation, "Canis Major");
    EXPECT_EQ(sirius->greekLetter, "Alpha");
    // Sirius blue-white, Betelgeuse orange-red.
    EXPECT_GT((sirius->colour >> 16) & 0xff, sirius->colour & 0xff);
    ASSERT_TRUE(betelgeuse);
    EXPECT_GT(betelgeuse->colour & 0xff, (betelgeuse->colour >> 16) & 0xff);
}
} // namespace

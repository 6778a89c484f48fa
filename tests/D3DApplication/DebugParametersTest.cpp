// The debug rows of the tuning panel reach what they name: the debug console's
// place and line height, the meshes' debug vectors and the multipass bias.
#include "DebugParameters.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/MaterialEffect.h"
#include "Scene/Mesh.h"
#include "Utils/TuningControl/TuningControl.h"

#include <gtest/gtest.h>

namespace {

class DebugParametersTest : public ::testing::Test {
protected:
    void SetUp() override { CDebugInfo::DeleteInstance(); }
    void TearDown() override
    {
        CDebugInfo::DeleteInstance();
        SetDebugVectorsLength(0.01f);
    }

    // A change as the panel makes it: the stored value, then the callbacks.
    void Change(const char* name, float value)
    {
        *m_Tuning.GetValuePtr(name) = value;
        m_Tuning.SetValue(name, value);
    }

    TuningControl m_Tuning;
};

TEST_F(DebugParametersTest, TheFilesValuesPlaceTheConsoleAtOnce)
{
    ASSERT_TRUE(m_Tuning.LoadFromText("Debug.Console.x 10.7\r\nDebug.Console.y 80\r\n"
                                      "Debug.Console.LineHeight 12.9\r\nDebug.VectorsLength 0.25\r\n"));
    BindDebugParameters(m_Tuning);
    const CDebugInfo& debug = *CDebugInfo::GetInstance();
    // Whole pixels: the fractions are cut off.
    EXPECT_EQ(debug.m_iPanelX, 10);
    EXPECT_EQ(debug.m_iPanelY, 80);
    EXPECT_EQ(debug.m_iLineHeight, 12);
    EXPECT_EQ(debug.m_iCursorY, 80);
    EXPECT_FLOAT_EQ(GetDebugVectorsLength(), 0.25f);
    // A file without the bias gets the shipped one.
    ASSERT_TRUE(m_Tuning.Exists("MultipassDepthBias"));
    EXPECT_FLOAT_EQ(MaterialEffect::MultipassDepthBias, -0.00001f);
}

TEST_F(DebugParametersTest, EachRowMovesWhatItNames)
{
    ASSERT_TRUE(m_Tuning.LoadFromText("Debug.Console.x 10\r\nDebug.Console.y 80\r\nDebug.Console.LineHeight 10\r\n"
                                      "Debug.VectorsLength 0.01\r\nMultipassDepthBias -0.00001\r\n"));
    BindDebugParameters(m_Tuning);
    const CDebugInfo& debug = *CDebugInfo::GetInstance();
    const struct {
        const char* row;
        float value;
        int32_t x, y, lineHeight;
        float vectors;
    } cases[] = {
        {"Debug.Console.x", 300, 300, 80, 10, 0.01f},          {"Debug.Console.y", 240.5f, 300, 240, 10, 0.01f},
        {"Debug.Console.LineHeight", 16, 300, 240, 16, 0.01f}, {"Debug.VectorsLength", 2, 300, 240, 16, 2},
        {"Debug.VectorsLength", 0, 300, 240, 16, 0},
    };
    for (const auto& c : cases) {
        Change(c.row, c.value);
        EXPECT_EQ(debug.m_iPanelX, c.x) << c.row;
        EXPECT_EQ(debug.m_iPanelY, c.y) << c.row;
        EXPECT_EQ(debug.m_iCursorY, c.y) << c.row;
        EXPECT_EQ(debug.m_iLineHeight, c.lineHeight) << c.row;
        EXPECT_FLOAT_EQ(GetDebugVectorsLength(), c.vectors) << c.row;
    }
    Change("MultipassDepthBias", -0.002f);
    EXPECT_FLOAT_EQ(MaterialEffect::MultipassDepthBias, -0.002f);
}

} // namespace

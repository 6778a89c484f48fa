#include <dshow.h>

#include "AudioFixtures.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const bool kNullOutput = (setenv("ALSOFT_DRIVERS", "null", 1), setenv("ALSOFT_LOGLEVEL", "0", 1), true);

// Files in a folder of the process's own, removed when it ends.
std::string Fixture(const std::string& name)
{
    static const TempFolder folder("filter-graph");
    return folder / name;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string WriteSndFile(const std::string& name, int format) { return WriteTone(Fixture(name), format); }

struct Graph {
    IGraphBuilder* builder = nullptr;
    IMediaControl* control = nullptr;
    IMediaPosition* position = nullptr;
    IMediaEvent* event = nullptr;
    IBasicAudio* audio = nullptr;

    Graph()
    {
        EXPECT_TRUE(kNullOutput);
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&builder)),
                  S_OK);
        builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        builder->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position));
        builder->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&event));
        builder->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio));
    }
    ~Graph()
    {
        audio->Release();
        event->Release();
        position->Release();
        control->Release();
        builder->Release();
    }
};

TEST(FilterGraph, RefusesWhatIsNotAnAudioFile)
{
    std::string text = Fixture("not-audio.ogg");
    std::ofstream(text) << "OggS but nothing else";
    for (const std::string& path : {Fixture("missing.ogg"), text}) {
        Graph graph;
        EXPECT_TRUE(FAILED(graph.builder->RenderFile(Wide(path).c_str(), nullptr))) << path;
        EXPECT_EQ(graph.control->Run(), VFW_E_WRONG_STATE);
    }
}

TEST(FilterGraph, HasNoVideoWindow)
{
    Graph graph;
    void* window = nullptr;
    EXPECT_EQ(graph.builder->QueryInterface(IID_IVideoWindow, &window), E_NOINTERFACE);
}

TEST(FilterGraph, RendersEachKindOfFile)
{
    std::string ogg = Fixture("tone.ogg");
    ASSERT_TRUE(WriteOggVorbis(ogg, Tone(0.3f, 2, 22050), 2, 22050, 0.1f));
    // MP3 frames round the length up a little.
    const struct {
        std::string path;
        double tolerance;
    } files[] = {{ogg, 0.01},
                 {WriteSndFile("tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16), 0.01},
                 {WriteSndFile("tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16), 0.01},
                 {WriteSndFile("tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III), 0.06}};
    for (const auto& [path, tolerance] : files) {
        Graph graph;
        ASSERT_EQ(graph.builder->RenderFile(Wide(path).c_str(), nullptr), S_OK) << path;
        REFTIME duration = 0;
        ASSERT_EQ(graph.position->get_Duration(&duration), S_OK);
        EXPECT_NEAR(duration, 0.3, tolerance) << path;
        ASSERT_EQ(graph.control->Run(), S_OK);
        LONG code = 0;
        EXPECT_EQ(graph.event->WaitForCompletion(5000, &code), S_OK) << path;
        EXPECT_EQ(code, EC_COMPLETE);
        REFTIME position = 0;
        graph.position->get_CurrentPosition(&position);
        EXPECT_NEAR(position, duration, tolerance) << path;
    }
}

TEST(FilterGraph, RewindAfterTheEndPlaysAgainAndStopKeepsItQuiet)
{
    std::string ogg = Fixture("short.ogg");
    ASSERT_TRUE(WriteOggVorbis(ogg, Tone(0.2f, 1, 22050), 1, 22050, 0.1f));
    Graph graph;
    ASSERT_EQ(graph.builder->RenderFile(Wide(ogg).c_str(), nullptr), S_OK);
    graph.control->Run();
    LONG code = 0;
    ASSERT_EQ(graph.event->WaitForCompletion(5000, &code), S_OK);
    // The end is reported once; after a rewind the graph, still running, plays again.
    EXPECT_EQ(graph.event->WaitForCompletion(100, &code), E_ABORT);
    ASSERT_EQ(graph.position->put_CurrentPosition(0.0), S_OK);
    EXPECT_EQ(graph.event->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);

    graph.position->put_CurrentPosition(0.0);
    ASSERT_EQ(graph.control->Stop(), S_OK);
    OAFilterState state = -1;
    graph.control->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_EQ(graph.event->WaitForCompletion(400, &code), E_ABORT);
}

TEST(FilterGraph, VolumeIsKept)
{
    std::string ogg = Fixture("volume.ogg");
    ASSERT_TRUE(WriteOggVorbis(ogg, Tone(0.2f, 2, 22050), 2, 22050, 0.1f));
    Graph graph;
    LONG volume = 1;
    EXPECT_EQ(graph.audio->get_Volume(&volume), VFW_E_WRONG_STATE);
    ASSERT_EQ(graph.builder->RenderFile(Wide(ogg).c_str(), nullptr), S_OK);
    EXPECT_EQ(graph.audio->put_Volume(-1505), S_OK);
    EXPECT_EQ(graph.audio->get_Volume(&volume), S_OK);
    EXPECT_EQ(volume, -1505);
    EXPECT_TRUE(FAILED(graph.audio->put_Volume(-20000)));
}

} // namespace

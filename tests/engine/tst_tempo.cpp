// Speed change through the SoX chain, checked by decoding the outputs
// independently: frequency, length, rate and channels.

#include "AudioAnalysis.h"
#include "EngineHarness.h"
#include "Mp3Fixtures.h"

#include "engine/ConversionRun.h"
#include "engine/LibraryMessages.h"
#include "engine/TaskRules.h"
#include "engine/TempoStage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sox.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>

using namespace zorvane;
using namespace zorvane::testing;

namespace {

// Builds the task from the tone's own rate, channel count and length. The engine's expected sample
// count then matches the source file.
CConversionTask TempoTask(const QString& source, const QString& destination, const ToneParams& tone,
                          const ConversionSettings& settings) {
    return ToneTask(source, destination, uint32_t(tone.sampleRate), uint32_t(tone.channels),
                    tone.seconds, settings);
}

// A message as libsox's effects give it to its message handler.
void SoxSays(unsigned level, const char* effect, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Packs the variadic arguments into a va_list as libsox does and calls whatever handler is
    // installed at that moment. The test therefore reaches the handler LibraryMessages put in
    // place.
    sox_get_globals()->output_message_handler(level, effect, format, arguments);
    va_end(arguments);
}

struct Loudness {
    // Counted over every channel's samples and divided by the decoded length in seconds.
    double fullScalePerSecond = 0; // samples at or past full scale, all channels
    double peak = 0;
};

// `gain` scales the audio first, as a louder source would have it.
Loudness MeasureLoudness(const DecodedAudio& audio, double gain = 1.0) {
    Loudness loudness;
    qint64 fullScale = 0;
    for (float sample : audio.samples) {
        const double level = std::abs(sample) * gain;
        loudness.peak = std::max(loudness.peak, level);
        // A sample at exactly 1.0 counts too. Both coded overshoot past full scale and peaks
        // flattened at full scale therefore add to the count.
        fullScale += level >= 1.0 ? 1 : 0;
    }
    // Dividing by seconds lets outputs of different lengths be compared. Empty audio gives 0
    // instead of a division by zero.
    loudness.fullScalePerSecond = audio.seconds() > 0 ? double(fullScale) / audio.seconds() : 0;
    return loudness;
}

} // namespace

class TestTempo : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    EngineContext ctx;
    // Filled in by initTestCase: a 4 s, 440 Hz tone at -6 dBFS that most tests convert from the
    // shared source.
    ToneParams tone;
    QString source;

    // Converts the source with the settings; returns the decoded output.
    DecodedAudio Convert(const ConversionSettings& settings, const QString& name,
                         RecordingReceiver* receiver, ConversionState* state) {
        const QString out = dir.filePath(name + QStringLiteral(".mp3"));
        // The settings go both into the state and into the task built from them, so the run and
        // the task agree.
        state->settings = settings;
        state->tasks.push_back(TempoTask(source, out, tone, settings));
        // A run that does not end only warns. The decode and the test's own comparisons then fail.
        if (!RunToEnd(ctx, *state, *receiver)) {
            qWarning("run did not end");
        }
        DecodedAudio decoded;
        QString error;
        if (!DecodeMp3(out, &decoded, &error)) {
            qWarning("%s", qPrintable(error));
        }
        return decoded;
    }

private slots:
    void initTestCase() {
        // Every later test converts through ctx, so a context that failed to set up stops the
        // whole case here.
        QVERIFY(ctx.IsValid());
        tone.seconds = 4.0;
        tone.frequencyHz = 440.0;
        tone.levelDbfs = -6.0;
        source = dir.filePath(QStringLiteral("tone.mp3"));
        QVERIFY(WriteToneMp3(source, tone));
    }

    void chainShapes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("speed");
        QTest::addColumn<uint32_t>("sourceRate");
        QTest::addColumn<uint32_t>("sourceChannels");
        QTest::addColumn<uint32_t>("targetRate");
        QTest::addColumn<uint32_t>("targetChannels");
        QTest::addColumn<QStringList>("chain");
        const int tempo = SpeedModeTempo;
        const int resample = SpeedModeResample;
        // At 100 % the tempo effect is still in the chain. When channels and rate also change, the
        // chain runs channels, then rate, then tempo.
        QTest::newRow("tempo only, even at 100 %") << tempo << 100 << 44100u << 2u << 44100u << 2u
                                                   << QStringList{QStringLiteral("tempo 1.000000")};
        QTest::newRow("tempo with channels")
            << tempo << 150 << 44100u << 1u << 44100u << 2u
            << QStringList{QStringLiteral("channels 2"), QStringLiteral("tempo 1.500000")};
        QTest::newRow("tempo with rate")
            << tempo << 80 << 44100u << 2u << 22050u << 2u
            << QStringList{QStringLiteral("rate 22050"), QStringLiteral("tempo 0.800000")};
        QTest::newRow("tempo with channels and rate")
            << tempo << 500 << 48000u << 2u << 16000u << 1u
            << QStringList{QStringLiteral("channels 1"), QStringLiteral("rate 16000"),
                           QStringLiteral("tempo 5.000000")};
        // In resampling mode the rate effect gets target rate × 100 / speed, and no tempo effect
        // appears. For example, 44100 × 100 / 150 = 29400, 44100 × 100 / 80 = 55125, and a 44100
        // Hz target at 200 % gives 22050.
        QTest::newRow("resampling 150 %") << resample << 150 << 44100u << 2u << 44100u << 2u
                                          << QStringList{QStringLiteral("rate 29400")};
        QTest::newRow("resampling 80 %") << resample << 80 << 44100u << 2u << 44100u << 2u
                                         << QStringList{QStringLiteral("rate 55125")};
        QTest::newRow("resampling 200 % to 44100")
            << resample << 200 << 22050u << 2u << 44100u << 2u
            << QStringList{QStringLiteral("rate 22050")};
        QTest::newRow("resampling with channels")
            << resample << 100 << 44100u << 2u << 44100u << 1u
            << QStringList{QStringLiteral("channels 1"), QStringLiteral("rate 44100")};
    }

    void chainShapes() {
        QFETCH(int, mode);
        QFETCH(int, speed);
        QFETCH(uint32_t, sourceRate);
        QFETCH(uint32_t, sourceChannels);
        QFETCH(uint32_t, targetRate);
        QFETCH(uint32_t, targetChannels);
        QFETCH(QStringList, chain);
        CConversionTask task;
        task.sourceRate = sourceRate;
        task.sourceChannels = sourceChannels;
        task.targetRate = targetRate;
        task.targetChannels = targetChannels;
        ConversionSettings settings;
        settings.speedMode = int16_t(mode);
        settings.speedPercent = int16_t(speed);
        // Only the chain is checked here, nothing is run. The task carries just the rates and
        // channels, and the settings just the two speed fields.
        QCOMPARE(TempoChainFor(task, settings), chain);
    }

    void tempoKeepsPitchAndScalesLength_data() {
        QTest::addColumn<int>("speed");
        QTest::newRow("150 %") << 150;
        QTest::newRow("50 %") << 50;
        QTest::newRow("300 %") << 300;
    }

    void tempoKeepsPitchAndScalesLength() {
        QFETCH(int, speed);
        ConversionSettings settings;
        // Only the speed is set; the mode is left at its default, and these rows expect pitch to
        // stay at 440 Hz.
        settings.speedPercent = int16_t(speed);
        RecordingReceiver receiver;
        ConversionState state;
        const DecodedAudio out =
            Convert(settings, QStringLiteral("tempo%1").arg(speed), &receiver, &state);
        QVERIFY2(receiver.ErrorTexts().isEmpty(), qPrintable(receiver.ErrorTexts().join(u'|')));
        QCOMPARE(int(out.rate), 44100);
        QCOMPARE(out.channels, 2);
        // For example, 4 s at 150 % should last 4 × 100 / 150 ≈ 2.667 s, and the result must fall
        // within 50 ms of that.
        const double expected = tone.seconds * 100.0 / speed;
        QVERIFY2(
            qAbs(out.seconds() - expected) < 0.050,
            qPrintable(QStringLiteral("%1 s, expected %2 s").arg(out.seconds()).arg(expected)));
        for (int channel = 0; channel < 2; ++channel) {
            const double f = EstimateFrequencyHz(out, channel, 0.2);
            // A tolerance of 4.4 Hz is 1 % of 440 Hz. A tempo change must leave the pitch where it
            // was.
            QVERIFY2(qAbs(f - 440.0) < 4.4, qPrintable(QString::number(f)));
        }
        // The encoder counted what it encoded against what was expected.
        QVERIFY(receiver.lastFilePercent > 97.0f && receiver.lastFilePercent < 103.0f);
    }

    void profileAccountsForEveryStage() {
        ConversionSettings settings;
        settings.speedPercent = 150;
        RecordingReceiver receiver;
        ConversionState state;
        Convert(settings, QStringLiteral("profiled"), &receiver, &state);
        const StageProfile& p = state.profile;
        // Each stage must have run for some time, and its time spent waiting on either side can
        // only be part of that total.
        for (const StageTimes* t : {&p.decoder, &p.tempo, &p.encoder}) {
            QVERIFY(t->totalUs.load() > 0);
            QVERIFY(t->waitInputUs.load() + t->waitOutputUs.load() <= t->totalUs.load());
        }
        // The decoder never waits for input, the encoder never for room.
        QCOMPARE(p.decoder.waitInputUs.load(), uint64_t(0));
        QCOMPARE(p.encoder.waitOutputUs.load(), uint64_t(0));
        // Report must give four non-empty rows, with the decoder second and the encoder fourth.
        const QStringList rows = p.Report().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 4);
        QVERIFY(rows[1].startsWith(QStringLiteral("decoder")));
        QVERIFY(rows[3].startsWith(QStringLiteral("encoder")));
    }

    void resamplingRaisesPitch() {
        ConversionSettings settings;
        settings.speedMode = SpeedModeResample;
        settings.speedPercent = 150;
        RecordingReceiver receiver;
        ConversionState state;
        const DecodedAudio out =
            Convert(settings, QStringLiteral("resample150"), &receiver, &state);
        QVERIFY(receiver.ErrorTexts().isEmpty());
        // The output keeps 44100 Hz even though the chain resampled to a different rate.
        QCOMPARE(int(out.rate), 44100);
        QVERIFY2(qAbs(out.seconds() - tone.seconds / 1.5) < 0.050,
                 qPrintable(QString::number(out.seconds())));
        const double f = EstimateFrequencyHz(out, 0, 0.2);
        // Resampling at 150 % raises 440 Hz to 440 × 1.5 = 660 Hz; the tolerance is again 1 %.
        QVERIFY2(qAbs(f - 660.0) < 6.6, qPrintable(QString::number(f)));
    }

    void everyTargetRate_data() {
        QTest::addColumn<int>("frequencyIndex");
        // The loop starts at index 1, so kSampleRateHz[0] gets no row. Each row is named by its
        // rate in hertz.
        for (int i = 1; i < int(kSampleRateHz.size()); ++i) {
            QTest::newRow(qPrintable(QString::number(kSampleRateHz[size_t(i)]))) << i;
        }
    }

    void everyTargetRate() {
        QFETCH(int, frequencyIndex);
        ConversionSettings settings;
        settings.frequencyIndex = int16_t(frequencyIndex);
        settings.speedPercent = 125;
        settings.bitrateIndex = 5; // 48 kbit/s exists at every rate
        RecordingReceiver receiver;
        ConversionState state;
        const DecodedAudio out =
            Convert(settings, QStringLiteral("rate%1").arg(frequencyIndex), &receiver, &state);
        QVERIFY(receiver.ErrorTexts().isEmpty());
        QCOMPARE(int(out.rate), kSampleRateHz[size_t(frequencyIndex)]);
        QCOMPARE(out.channels, 2);
        // 4 s at 125 % gives 3.2 s. The tolerance is 80 ms here, since the lower rates have
        // coarser frames.
        QVERIFY2(qAbs(out.seconds() - tone.seconds / 1.25) < 0.080,
                 qPrintable(QString::number(out.seconds())));
    }

    void everyChannelMode_data() {
        QTest::addColumn<int>("channelMode");
        QTest::addColumn<int>("sourceChannels");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("frameMode");
        // frameMode is the channel-mode field of an MPEG audio frame header: 0 stereo, 1 joint
        // stereo, 2 dual channel, 3 mono.
        QTest::newRow("automatic stereo") << 0 << 2 << 2 << 1;
        QTest::newRow("automatic mono") << 0 << 1 << 1 << 3;
        QTest::newRow("mono from stereo") << 1 << 2 << 1 << 3;
        QTest::newRow("stereo") << 2 << 2 << 2 << 0;
        QTest::newRow("joint from mono") << 3 << 1 << 2 << 1;
        QTest::newRow("dual") << 4 << 2 << 2 << 2;
    }

    void everyChannelMode() {
        QFETCH(int, channelMode);
        QFETCH(int, sourceChannels);
        QFETCH(int, channels);
        QFETCH(int, frameMode);
        ToneParams t = tone;
        t.channels = sourceChannels;
        t.seconds = 2.0;
        const QString src = dir.filePath(QStringLiteral("src%1.mp3").arg(sourceChannels));
        // Sources are named by channel count alone, so each is written once and reused by later
        // rows.
        if (!QFileInfo::exists(src)) {
            QVERIFY(WriteToneMp3(src, t));
        }
        ConversionSettings settings;
        settings.channelMode = int16_t(channelMode);
        ConversionState state;
        state.settings = settings;
        const QString out =
            dir.filePath(QStringLiteral("ch%1_%2.mp3").arg(channelMode).arg(sourceChannels));
        state.tasks.push_back(TempoTask(src, out, t, settings));
        RecordingReceiver receiver;
        QVERIFY(RunToEnd(ctx, state, receiver));
        QVERIFY(receiver.ErrorTexts().isEmpty());
        DecodedAudio decoded;
        QVERIFY(DecodeMp3(out, &decoded));
        QCOMPARE(decoded.channels, channels);
        // Checks the mode written into the first frame, not just the decoded channel count. This
        // tells joint stereo, plain stereo and dual channel apart.
        QCOMPARE(FirstAudioFrameMode(out), frameMode);
        QVERIFY(qAbs(EstimateFrequencyHz(decoded, 0, 0.2) - 440.0) < 4.4);
    }

    // A loud source (square waves at -0.1 dBFS, whose coded form overshoots
    // full scale) must go through every stage as the same source 12 dB
    // quieter does, only louder: clipping anywhere would flatten its peaks.
    // Measured in the decoded outputs: the peaks, and the samples at or past
    // full scale per second against the source's.
    void loudSourcesDoNotClip_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("frequencyIndex");
        QTest::addColumn<int>("channelMode");
        const int tempo = SpeedModeTempo;
        const int resample = SpeedModeResample;
        QTest::newRow("tempo 150 %") << tempo << 150 << 0 << 0;
        QTest::newRow("tempo 50 %") << tempo << 50 << 0 << 0;
        QTest::newRow("tempo 300 %") << tempo << 300 << 0 << 0;
        QTest::newRow("resampling 150 %") << resample << 150 << 0 << 0;
        QTest::newRow("resampling 50 %") << resample << 50 << 0 << 0;
        QTest::newRow("tempo 150 %, 22050 Hz mono") << tempo << 150 << 5 << 1;
        QTest::newRow("tempo 80 %, 48000 Hz") << tempo << 80 << 9 << 0;
        QTest::newRow("unchanged speed") << tempo << 100 << 0 << 0;
    }

    void loudSourcesDoNotClip() {
        QFETCH(int, mode);
        QFETCH(int, speed);
        QFETCH(int, frequencyIndex);
        QFETCH(int, channelMode);
        ConversionSettings settings;
        settings.speedMode = int16_t(mode);
        settings.speedPercent = int16_t(speed);
        settings.frequencyIndex = int16_t(frequencyIndex);
        settings.channelMode = int16_t(channelMode);
        constexpr double kQuieterDb = 12.0;
        // Here 10^(12 / 20) ≈ 3.98, which scales the quieter output back up to the loud source's
        // level.
        const double gain = std::pow(10.0, kQuieterDb / 20.0);
        Loudness original;
        Loudness outputs[2];
        for (int quiet = 0; quiet < 2; ++quiet) {
            ToneParams square = tone;
            square.square = true;
            square.frequencyHz = 220.0;
            square.rightFrequencyHz = 331.0;
            // The loud pass plays at -0.1 dBFS and the quiet pass at -12.1 dBFS.
            square.levelDbfs = -0.1 - (quiet ? kQuieterDb : 0.0);
            square.seconds = 3.0;
            // The two square-wave sources are written once and shared by all rows. Each output
            // name adds the data tag, so rows never overwrite each other's outputs.
            const QString src = dir.filePath(QStringLiteral("square%1.mp3").arg(quiet));
            if (!QFileInfo::exists(src)) {
                QVERIFY(WriteToneMp3(src, square));
            }
            ConversionState state;
            state.settings = settings;
            const QString out =
                dir.filePath(QStringLiteral("square%1_%2.mp3")
                                 .arg(quiet)
                                 .arg(QString::fromLatin1(QTest::currentDataTag())));
            state.tasks.push_back(TempoTask(src, out, square, settings));
            RecordingReceiver receiver;
            QVERIFY(RunToEnd(ctx, state, receiver));
            // No error, and nothing of the libraries' own ("tempo clipped").
            for (const LoggedLine& line : receiver.lines) {
                // Any warning or error fails the test. That includes libsox's own clipping
                // warnings, which reach the receiver as warning lines.
                QVERIFY2(line.level == LogNormal, qPrintable(line.text));
            }
            DecodedAudio decoded;
            QVERIFY(DecodeMp3(out, &decoded));
            outputs[quiet] = MeasureLoudness(decoded, quiet ? gain : 1.0);
            if (!quiet) {
                // The source is measured only on the loud pass, reusing the same DecodedAudio
                // buffer.
                QVERIFY(DecodeMp3(src, &decoded));
                original = MeasureLoudness(decoded);
            }
        }
        const QString measured =
            QStringLiteral("source: %1 samples/s at or past full scale, peak %2; output: %3/s, "
                           "peak %4; the quieter output made as loud: %5/s, peak %6")
                .arg(original.fullScalePerSecond)
                .arg(original.peak)
                .arg(outputs[0].fullScalePerSecond)
                .arg(outputs[0].peak)
                .arg(outputs[1].fullScalePerSecond)
                .arg(outputs[1].peak);
        // Clipping flattens what goes past full scale, so far fewer samples
        // stay there after coding than a linear path keeps.
        QVERIFY2(outputs[0].fullScalePerSecond > 0.9 * outputs[1].fullScalePerSecond,
                 qPrintable(measured));
        // The output may not hold more samples past full scale per second than the loud source
        // itself.
        QVERIFY2(outputs[0].fullScalePerSecond <= original.fullScalePerSecond,
                 qPrintable(measured));
    }

    // What libsox says goes to the log of the file being converted, as a
    // warning line, never to standard error; on a thread without a file it
    // goes nowhere.
    void libraryMessagesGoToTheFileLog() {
        // The library must be set up before its global message handler can be called.
        QVERIFY(EnsureSoxLibrary());
        ConversionState state;
        RecordingReceiver receiver;
        state.receiver = &receiver;
        {
            // The handler routes messages to state.receiver only while this object exists; the
            // block's closing brace ends that.
            const LibraryMessages messages(state);
            SoxSays(2, "tempo", "tempo clipped %u samples; decrease volume?", 12u);
            // Level 4 is debug output, which must not reach the log.
            SoxSays(4, "tempo", "chatter %d", 1); // debug level: left out
        }
        // This message comes after the scope has closed. The expected count of one line shows it
        // went nowhere.
        SoxSays(2, "rate", "nobody's %d", 2);
        // Messages are delivered as posted events, so they are flushed before the lines are
        // counted.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(receiver.lines.size(), size_t(1));
        QCOMPARE(receiver.lines[0].text,
                 QStringLiteral("SoX tempo: tempo clipped 12 samples; decrease volume?"));
        QCOMPARE(receiver.lines[0].level, int(LogWarning));
    }

    void cancelDuringTempoStopsEveryStage() {
        ToneParams t = tone;
        // A minute of audio keeps the conversion running long enough to be cancelled partway
        // through.
        t.seconds = 60;
        const QString src = dir.filePath(QStringLiteral("long.mp3"));
        QVERIFY(WriteToneMp3(src, t));
        ConversionSettings settings;
        settings.speedPercent = 70;
        ConversionState state;
        state.settings = settings;
        state.tasks.push_back(
            TempoTask(src, dir.filePath(QStringLiteral("cancelled.mp3")), t, settings));
        RecordingReceiver receiver;
        state.receiver = &receiver;
        state.view = &receiver;
        StartConversion(ctx, state);
        // Waits up to 20 s for the first encoded samples, so the cancel lands mid-conversion
        // rather than before the stages start.
        QVERIFY(QTest::qWaitFor([&] { return state.fileSamplesDone.load() > 0; }, 20000));
        QElapsedTimer timer;
        timer.start();
        CancelConversion(ctx, state);
        // CancelConversion must return within a second, though most of the minute is still
        // unconverted.
        QVERIFY(timer.elapsed() < 1000);
        QCoreApplication::sendPostedEvents();
        // The last message a cancelled run sends is the error status.
        QCOMPARE(receiver.Texts().last(), QStringLiteral("Converting status: ERROR."));
    }
};

QTEST_GUILESS_MAIN(TestTempo)
#include "tst_tempo.moc"

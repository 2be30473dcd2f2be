/*
 * Tests `DownloadFile`, which takes a path, a byte limit and an event sink. Calls run `start` with
 * an optional announced length, then `append` for each piece, then `finish`, then `keep` or
 * `discard`. Dropping the object without `keep` removes the file. Each test checks which bytes
 * land on disk, which events reach the sink, and when a limit, a length mismatch or an existing
 * file makes a call fail. The last test fixes the JSON shape of each event kind.
 */
#include "core/update_download.h"

#include "test_update_support.h"

#include <QFileInfo>
#include <QJsonDocument>

using namespace orvo::update;

namespace {

// Collects every event the sink delivers. `progressSum` adds `chunkLength` over Progress events
// only, so it should equal the number of bytes written.
struct Recorder {
    std::vector<ProgressEvent> events;
    DownloadFile::EventSink sink()
    {
        return [this](const ProgressEvent &e) { events.push_back(e); };
    }
    qint64 progressSum() const
    {
        qint64 sum = 0;
        for (const auto &e : events)
            if (e.kind == ProgressEvent::Kind::Progress)
                sum += e.chunkLength;
        return sum;
    }
};

class UpdateDownload : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // This is declared after `dir` so that `dir` is already constructed when `filePath` runs.
    // Members initialize in declaration order.
    QString path = dir.filePath(QStringLiteral("setup.exe"));
    Recorder rec;
};

TEST_F(UpdateDownload, WritesPiecesAndReportsEvents)
{
    {
        DownloadFile file(path, 100, rec.sink());
        ASSERT_TRUE(file.start(10));
        ASSERT_TRUE(file.append("abcd"));
        // An empty piece is accepted but produces no Progress event.
        ASSERT_TRUE(file.append(""));
        ASSERT_TRUE(file.append("efghij"));
        ASSERT_TRUE(file.finish());
        // Without `keep`, leaving the block would delete the finished file before it is read.
        file.keep();
    }
    EXPECT_EQ(orvo::test::readAll(path), "abcdefghij");
    ASSERT_EQ(rec.events.size(), 4u) << "Started, two pieces (the empty one is not reported), Finished";
    EXPECT_EQ(rec.events.front().kind, ProgressEvent::Kind::Started);
    EXPECT_EQ(rec.events.front().contentLength, 10);
    EXPECT_EQ(rec.progressSum(), 10);
    EXPECT_EQ(rec.events.back().kind, ProgressEvent::Kind::Finished);
}

TEST_F(UpdateDownload, FileIsRemovedUnlessKept)
{
    {
        DownloadFile file(path, 100, rec.sink());
        ASSERT_TRUE(file.start(std::nullopt));
        ASSERT_TRUE(file.append("abc"));
        ASSERT_TRUE(file.finish());
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    // A successful `finish` alone does not keep the file, because destruction still removes it.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(UpdateDownload, AnnouncedOversizeIsRefusedBeforeWriting)
{
    DownloadFile file(path, 100, rec.sink());
    // 101 exceeds the limit of 100, so `start` fails before any file or Started event exists, and
    // later appends fail too.
    EXPECT_FALSE(file.start(101));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(rec.events.empty());
    EXPECT_FALSE(file.append("a"));
}

TEST_F(UpdateDownload, EndlessDownloadIsCutAtTheLimit)
{
    DownloadFile file(path, 1000, rec.sink());
    ASSERT_TRUE(file.start(std::nullopt));
    const QByteArray piece(300, 'x');
    int accepted = 0;
    // With a limit of 1000 and pieces of 300, totals of 300, 600 and 900 pass. The fourth piece
    // would reach 1200, so it is refused, the file is deleted, and no Finished event follows.
    while (file.append(piece))
        ++accepted;
    EXPECT_EQ(accepted, 3);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(file.finish());
    EXPECT_FALSE(std::any_of(rec.events.begin(), rec.events.end(),
        [](const ProgressEvent &e) { return e.kind == ProgressEvent::Kind::Finished; }));
}

TEST_F(UpdateDownload, BodyMustMatchTheAnnouncedLength)
{
    {
        DownloadFile file(path, 1000, rec.sink());
        ASSERT_TRUE(file.start(10));
        ASSERT_TRUE(file.append("12345"));
        // 5 of the 10 announced bytes: `finish` fails and removes the file.
        EXPECT_FALSE(file.finish()) << "short body";
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    {
        DownloadFile file(path, 1000, rec.sink());
        ASSERT_TRUE(file.start(4));
        // 5 bytes against an announced 4 fail at `append`, before `finish` is ever called.
        EXPECT_FALSE(file.append("12345")) << "long body";
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST_F(UpdateDownload, DiscardAfterFinishDeletes)
{
    DownloadFile file(path, 100, rec.sink());
    ASSERT_TRUE(file.start(3));
    ASSERT_TRUE(file.append("abc"));
    ASSERT_TRUE(file.finish());
    file.discard();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(UpdateDownload, NeverTakesOverAnExistingFile)
{
    // A file already at the path makes `start` fail, and neither it nor the destructor touches
    // that file's contents.
    ASSERT_TRUE(orvo::test::writeAll(path, "someone else's"));
    {
        DownloadFile file(path, 100, rec.sink());
        EXPECT_FALSE(file.start(3));
    }
    EXPECT_EQ(orvo::test::readAll(path), "someone else's");
}

TEST(UpdateProgressJson, HasThePagesShape)
{
    // Keys come out in sorted order. `contentLength` appears only when it is known, and
    // `chunkLength` appears only on Progress events.
    auto json = [](const ProgressEvent &e) { return QJsonDocument(toJson(e)).toJson(QJsonDocument::Compact); };
    EXPECT_EQ(json({ProgressEvent::Kind::Started, 10485760, 0}), R"({"contentLength":10485760,"event":"Started"})");
    EXPECT_EQ(json({ProgressEvent::Kind::Started, std::nullopt, 0}), R"({"event":"Started"})");
    EXPECT_EQ(json({ProgressEvent::Kind::Progress, std::nullopt, 4096}), R"({"chunkLength":4096,"event":"Progress"})");
    EXPECT_EQ(json({ProgressEvent::Kind::Finished, std::nullopt, 0}), R"({"event":"Finished"})");
}

} // namespace

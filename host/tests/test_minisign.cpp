#include "core/minisign.h"

#include "test_update_support.h"

#include <QRegularExpression>

using namespace orvo;
using orvo::test::SigForm;

namespace {

std::span<const std::uint8_t> bytesOf(const QByteArray &b)
{
    return {reinterpret_cast<const std::uint8_t *>(b.constData()), static_cast<size_t>(b.size())};
}

// Keys and signatures are made once: the minisign tool is slow enough to matter per test.
class Minisign : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_keyA = orvo::test::makeKeyPair(*s_dir, QStringLiteral("a"));
        s_keyB = orvo::test::makeKeyPair(*s_dir, QStringLiteral("b"));
        s_file = s_dir->filePath(QStringLiteral("installer.bin"));
        QByteArray content;
        for (int i = 0; i < 300000; ++i)
            content.append(static_cast<char>((i * 7 + i / 13) & 0xff));
        orvo::test::writeAll(s_file, content);
        s_sigEDbyA = orvo::test::sign(s_keyA, s_file, SigForm::Prehashed);
        s_sigEdbyA = orvo::test::sign(s_keyA, s_file, SigForm::Plain);
        s_sigEDbyB = orvo::test::sign(s_keyB, s_file, SigForm::Prehashed);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    static minisign::PublicKey keyA()
    {
        auto k = minisign::parsePublicKey(s_keyA.publicFile().toStdString());
        EXPECT_TRUE(k) << k.error();
        return k.value_or(minisign::PublicKey {});
    }

    static QTemporaryDir *s_dir;
    static test::KeyPair s_keyA, s_keyB;
    static QString s_file;
    static QByteArray s_sigEDbyA, s_sigEdbyA, s_sigEDbyB;
};

QTemporaryDir *Minisign::s_dir = nullptr;
test::KeyPair Minisign::s_keyA, Minisign::s_keyB;
QString Minisign::s_file;
QByteArray Minisign::s_sigEDbyA, Minisign::s_sigEdbyA, Minisign::s_sigEDbyB;

TEST_F(Minisign, ToolSignaturesVerifyInBothForms)
{
    const QByteArray data = test::readAll(s_file);
    for (const auto &[text, form] :
        {std::pair {s_sigEDbyA, minisign::Algorithm::Prehashed}, std::pair {s_sigEdbyA, minisign::Algorithm::Plain}}) {
        const auto sig = minisign::parseSignature(text.toStdString());
        ASSERT_TRUE(sig) << sig.error();
        EXPECT_EQ(sig->algorithm, form);
        EXPECT_EQ(sig->trustedComment, "timestamp:1700000000\tfile:test");
        const auto inMemory = minisign::verify(keyA(), *sig, bytesOf(data));
        EXPECT_TRUE(inMemory) << inMemory.error();
        const auto fromFile = minisign::verifyFile(keyA(), *sig, s_file.toStdString());
        EXPECT_TRUE(fromFile) << fromFile.error();
    }
}

TEST_F(Minisign, KeyIdMatchesTheToolsComment)
{
    // The tool names its key id in the public key's comment line, without leading zeros.
    const QString pub = QString::fromUtf8(s_keyA.publicFile());
    const auto m = QRegularExpression(QStringLiteral("minisign public key ([0-9A-F]{1,16})")).match(pub);
    ASSERT_TRUE(m.hasMatch()) << pub.toStdString();
    EXPECT_EQ(minisign::keyIdHex(keyA().keyId), m.captured(1).rightJustified(16, u'0').toStdString());
}

TEST_F(Minisign, TamperedFileFailsInBothForms)
{
    QByteArray data = test::readAll(s_file);
    data[12345] = static_cast<char>(data[12345] ^ 0x01);
    const QString tampered = s_dir->filePath(QStringLiteral("tampered.bin"));
    test::writeAll(tampered, data);
    for (const QByteArray &text : {s_sigEDbyA, s_sigEdbyA}) {
        const auto sig = minisign::parseSignature(text.toStdString());
        ASSERT_TRUE(sig);
        EXPECT_FALSE(minisign::verify(keyA(), *sig, bytesOf(data)));
        EXPECT_FALSE(minisign::verifyFile(keyA(), *sig, tampered.toStdString()));
    }
    // Appending a byte is tampering too.
    const auto sig = minisign::parseSignature(s_sigEDbyA.toStdString());
    EXPECT_FALSE(minisign::verify(keyA(), *sig, bytesOf(test::readAll(s_file) + "x")));
}

TEST_F(Minisign, AnotherKeysSignatureFails)
{
    const auto sig = minisign::parseSignature(s_sigEDbyB.toStdString());
    ASSERT_TRUE(sig);
    const auto r = minisign::verifyFile(keyA(), *sig, s_file.toStdString());
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("another key"), std::string::npos) << r.error();

    // Claiming key A's id does not help a signature made with key B.
    auto forged = *sig;
    forged.keyId = keyA().keyId;
    EXPECT_FALSE(minisign::verifyFile(keyA(), forged, s_file.toStdString()));
}

TEST_F(Minisign, EditedTrustedCommentFails)
{
    QByteArray text = s_sigEDbyA;
    text.replace("timestamp:1700000000", "timestamp:1700000001");
    const auto sig = minisign::parseSignature(text.toStdString());
    ASSERT_TRUE(sig);
    const auto r = minisign::verifyFile(keyA(), *sig, s_file.toStdString());
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("trusted comment"), std::string::npos) << r.error();
}

TEST_F(Minisign, SignatureTextMayBeBase64AndUseCrlf)
{
    for (const QByteArray &text : {s_sigEDbyA.toBase64(), QByteArray(s_sigEDbyA).replace("\n", "\r\n")}) {
        const auto sig = minisign::parseSignatureText(text.toStdString());
        ASSERT_TRUE(sig) << sig.error();
        EXPECT_TRUE(minisign::verifyFile(keyA(), *sig, s_file.toStdString()));
    }
}

// Every way a signature file can be broken; each must be refused by the parser.
TEST_F(Minisign, MalformedSignatureFilesAreRefused)
{
    const QList<QByteArray> lines = s_sigEDbyA.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4);
    auto join = [](const QList<QByteArray> &ls) { return ls.join('\n') + '\n'; };
    QByteArray wrongAlg = QByteArray::fromBase64(lines[1]);
    wrongAlg[1] = 'X';
    const QList<std::pair<const char *, QByteArray>> cases = {
        {"empty", ""},
        {"three lines", join(lines.mid(0, 3))},
        {"extra line", join(lines) + "extra\n"},
        {"extra blank line", join(lines) + "\n"},
        {"no untrusted comment", join({"comment: x", lines[1], lines[2], lines[3]})},
        {"no trusted comment", join({lines[0], lines[1], "comment: x", lines[3]})},
        {"signature not base64", join({lines[0], "!!!!" + lines[1].mid(4), lines[2], lines[3]})},
        {"signature truncated", join({lines[0], lines[1].left(lines[1].size() - 4), lines[2], lines[3]})},
        {"signature too long",
            join({lines[0], QByteArray::fromBase64(lines[1]).append("xyz").toBase64(), lines[2], lines[3]})},
        {"unknown algorithm", join({lines[0], wrongAlg.toBase64(), lines[2], lines[3]})},
        {"global signature garbage", join({lines[0], lines[1], lines[2], "abc"})},
        {"trailing space on key line", join({lines[0], lines[1] + " ", lines[2], lines[3]})},
        {"lines swapped", join({lines[0], lines[3], lines[2], lines[1]})},
        {"binary garbage", QByteArray("\x00\xff\x10untrusted comment: \n", 23)},
    };
    for (const auto &[name, text] : cases) {
        EXPECT_FALSE(minisign::parseSignature(std::string(text.constData(), text.size()))) << name;
        EXPECT_FALSE(minisign::parseSignatureText(std::string(text.constData(), text.size()))) << name;
    }
}

TEST_F(Minisign, PublicKeyForms)
{
    const QByteArray pub = s_keyA.publicFile();
    const auto fromBase64 = minisign::parsePublicKeyBase64(pub.toBase64().toStdString());
    ASSERT_TRUE(fromBase64) << fromBase64.error();
    EXPECT_EQ(fromBase64->key, keyA().key);

    const QList<QByteArray> lines = pub.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QList<std::pair<const char *, QByteArray>> bad = {
        {"empty", ""},
        {"key line only", lines[1] + "\n"},
        {"extra line", pub + "more\n"},
        {"not base64", lines[0] + "\n" + "@@@@\n"},
        {"a signature line instead of a key", lines[0] + "\n" + s_sigEDbyA.split('\n')[1] + "\n"},
    };
    // The same key under any other algorithm name than "Ed" is refused.
    for (const char *algorithm : {"ED", "ed", "Ex", "XD", "dE"}) {
        QByteArray raw = QByteArray::fromBase64(lines[1]);
        ASSERT_EQ(raw.size(), 42);
        raw[0] = algorithm[0];
        raw[1] = algorithm[1];
        EXPECT_FALSE(minisign::parsePublicKey((lines[0] + "\n" + raw.toBase64() + "\n").toStdString())) << algorithm;
    }
    for (const auto &[name, text] : bad)
        EXPECT_FALSE(minisign::parsePublicKey(text.toStdString())) << name;
    EXPECT_FALSE(minisign::parsePublicKeyBase64(""));
    EXPECT_FALSE(minisign::parsePublicKeyBase64("not base64 at all"));
    EXPECT_FALSE(minisign::parsePublicKeyBase64(lines[1].toStdString())) << "the bare key line is not a key file";
}

} // namespace

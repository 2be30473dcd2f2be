/*
 * Checks at start that the web profile's folder can hold new files. When it cannot, it logs the
 * reason and shows a warning window that does not hold up the start.
 */
#include "profile_check.h"

#include "core/app_identity.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTemporaryFile>

Q_LOGGING_CATEGORY(lcProfile, "orvo.profile")

namespace orvo {

std::optional<QString> profileFolderProblem(const QString &folder)
{
    const QFileInfo info(folder);
    // A file at that path gets its own reason rather than a general mkpath failure.
    if (info.exists() && !info.isDir())
        return QStringLiteral("a file is in its place");
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder cannot be made");
    // Rights on paper are not enough (a read-only file system, an owner's lock): try it.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-check-XXXXXX")));
    // The probe file is removed when the probe goes out of scope.
    if (!probe.open())
        return probe.errorString();
    return std::nullopt;
}

void warnIfProfileUnwritable(const QString &folder)
{
    const auto problem = profileFolderProblem(folder);
    if (!problem)
        return;
    const QString path = QDir::toNativeSeparators(folder);
    const QString text = QString::fromUtf8(kProfileUnwritableText).arg(path);
    qCCritical(lcProfile).noquote() << text << "(" + *problem + ")";
    // It has no parent and deletes itself on close. show returns at once, so the start goes on.
    auto *box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(identity::kProductName), text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

} // namespace orvo

#include "platform/installer.h"

#include <QProcess>
#include <QString>

#include <system_error>

namespace orvo::platform {

const char *updatePlatformKey()
{
    return "linux-x86_64";
}

std::expected<void, std::string> startInstaller(const std::filesystem::path &file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return std::unexpected("installer not found: " + file.string());
    // Owner only: the file sits in a private download folder and nobody else needs it.
    std::filesystem::permissions(file,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec,
        std::filesystem::perm_options::replace, ec);
    if (ec)
        return std::unexpected("cannot make the installer executable: " + ec.message());
    const QString program = QString::fromStdString(file.string());
    const QString folder = QString::fromStdString(file.parent_path().string());
    qint64 pid = 0;
    if (!QProcess::startDetached(program, {}, folder, &pid))
        return std::unexpected("cannot run the installer " + file.string());
    return {};
}

// A Linux installer may replace the files of a running program, so the new one starts at once.
std::expected<void, std::string> relaunchAfterInstaller(const std::string &program)
{
    if (!QProcess::startDetached(QString::fromStdString(program), {}))
        return std::unexpected("cannot start " + program);
    return {};
}

} // namespace orvo::platform

#pragma once
// Runs `pc_tool` requests on a pool of blocking worker threads, one thread per request, and
// hands each result back on the event-loop thread.
#include "core/commands.h"

#include <QObject>
#include <QThreadPool>

#include <expected>
#include <functional>

namespace orvo {

using PcToolHandler = std::function<std::expected<QString, QString>(const PcToolRequest &)>;

// The handler of this build (the dispatcher over the PC tool catalogue).
PcToolHandler makePcToolHandler();

// Ends the scripts that run now with everything they started, and starts no more: the program
// quits, and no tool's work may go on unseen after it.
void stopPcTools();

class PcToolService : public QObject {
    Q_OBJECT
public:
    explicit PcToolService(PcToolHandler handler, QObject *parent = nullptr);

    // `done` runs on this object's thread with the tool's text or its rejection text.
    void run(PcToolRequest request, const std::function<void(bool ok, QString text)> &done);

private:
    PcToolHandler m_handler;
    QThreadPool *m_pool; // deliberately never destroyed: quitting must not wait for running tools
};

} // namespace orvo

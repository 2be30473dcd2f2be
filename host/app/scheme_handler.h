#pragma once
#include "core/asset_table.h"

#include <QWebEngineUrlSchemeHandler>

namespace orvo {

// Serves orvo://app/<path> from the embedded table; unknown paths fail as "not found".
class SchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    SchemeHandler(const AssetTable &table, QObject *parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

    static void registerScheme(); // before QApplication exists

private:
    const AssetTable &m_table;
};

} // namespace orvo

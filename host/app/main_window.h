#pragma once
#include <QMainWindow>

class QWebEngineView;

namespace orvo {

class WebPage;

// The one window, labelled "main". Its close button hides it: the program lives on in the tray.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(WebPage *page, QWidget *parent = nullptr);

    // Show, unminimise, focus: each step on its own, in this order.
    void bringBack();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWebEngineView *m_view;
};

} // namespace orvo

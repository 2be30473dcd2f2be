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

    // Minimise and come back in the state the window had before (maximised, full screen).
    // Qt's own bookkeeping loses it: while the window manager iconifies a maximised window the
    // platform reports a passing normal state, so clearing only the minimised bit afterwards
    // would ask for a normal window.
    void minimise();
    void unminimise();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWebEngineView *m_view;
    Qt::WindowStates m_stateBeforeMinimise;
};

} // namespace orvo

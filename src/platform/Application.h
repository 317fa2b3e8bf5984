#pragma once

#include <QApplication>

// The application title: caption of every message and error box.
inline constexpr auto ApplicationTitle = "Quelmark";

// The application object: sets the title, and is the last-resort catch for an error that
// escapes an event handler (shown in the error box; the program carries on).
class TApplication : public QApplication
{
public:
    // Only argv[0], the program name, reaches Qt.
    explicit TApplication(char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

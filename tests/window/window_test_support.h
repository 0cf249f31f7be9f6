// Shared set-up of the window tests: one QApplication on the offscreen
// platform, and a fixture that runs the real TForm1 with its file dialog and
// its error report replaced.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTest>

#include <deque>
#include <ostream>
#include <memory>
#include <optional>
#include <vector>

#include "mover/mover.h"
#include "window/Unit1.h"

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // A platform already named in the environment stays in force, so the tests can also run on
        // a real display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv for its whole life, so they have to
        // outlive this call.
        static int argc = 1;
        static char name[] = "window_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        SetApplicationTitle();
    }
    // Destroys the application while the process is still in main, before static objects go.
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// Registered during static initialisation, before the tests start. The test framework takes
// ownership, hence the bare new.
inline const ::testing::Environment* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The framework finds PrintTo by the argument's type and uses it in failure messages. The channels
// are widened to int so they print as numbers.
inline void PrintTo(const Rgb& c, std::ostream* out) {
    *out << "rgb(" << int{c.Red} << ',' << int{c.Green} << ',' << int{c.Blue} << ')';
}

inline void PrintTo(const CanvasOp& op, std::ostream* out) {
    // Indexed by the value of op.Op, so the words must stay in the order of that enumeration.
    const char* kinds[] = {"fill", "move", "line"};
    *out << kinds[static_cast<int>(op.Op)] << ' ' << op.X1 << ',' << op.Y1 << " -> " << op.X2 << ',' << op.Y2 << ' ';
    PrintTo(op.Colour, out);
    *out << (op.Style == PenStyle::Dotted ? " dotted" : " solid");
}

inline QString Fixture(const char* name) { return QStringLiteral(ROLVEGA_FIXTURES) + QString::fromUtf8(name); }

/// One message the window showed.
struct ShownReport {
    QMessageBox::Icon Icon;
    QString Title;
    QString Text;
};

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        RandomEventsDisabled = false;
        choices.clear();
        reports.clear();
        dialogsShown = 0;
        form = std::make_unique<TForm1>();
        form->SetFileChooser([this]() -> std::optional<QString> {
            ++dialogsShown;
            // An unexpected dialog with no answer queued counts as cancelled instead of blocking
            // the test.
            if (choices.empty()) return std::nullopt;
            const bool chosen = choices.front().has_value();
            const QString choice = chosen ? *choices.front() : QString();
            choices.pop_front();
            return chosen ? std::optional<QString>(choice) : std::nullopt;
        });
        form->SetReporter([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
            reports.push_back({icon, title, text});
        });
        form->show();
    }
    void TearDown() override {
        // The form goes first, so it never runs with the random source already put back.
        form.reset();
        SetRandomSource({});
    }

    /// Runs body on a new window, for each case of a table.
    void Fresh() {
        TearDown();
        SetUp();
    }

    /// Presses Load with the dialog answering name (nothing: cancelled).
    void Load(std::optional<QString> name) {
        // A disabled Load button never asks for the name, which then stays queued for the next
        // dialog.
        choices.push_back(std::move(name));
        Click(form->Button1);
    }
    void Plot() { Click(form->BStart); }
    static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    std::unique_ptr<TForm1> form;
    std::deque<std::optional<QString>> choices;
    std::vector<ShownReport> reports;
    int dialogsShown = 0;
};

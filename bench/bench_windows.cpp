// The real windows on the offscreen platform, driven as the GUI tests drive them, each action
// timed until the window has painted what it shows. Side by side: a QTabBar filled with the
// same names, and a bare write-fsync-rename of the same bytes.

#include "WindowFixture.h"
#include "GeneratedIni.h"

#include "Application.h"
#include "FormLook.h"
#include "LargeBuffer.h"
#include "TabControl.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QProcess>
#include <QTabBar>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the user sees: the pending events handled, then the whole window painted. NOTE: a
// list lays out its new lines on a zero timer, so one round of events does not yet paint them.
void paint(QWidget *window)
{
    QCoreApplication::processEvents();
    window->repaint();
}

// What a user waits for after a click: every event it caused handled, the list's zero-timer
// layout and the window's pending paint included, and nothing repainted that it left as it was.
void settle()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    // Bounded: a blinking cursor's timer could otherwise keep the loop going.
    for (int round = 0; round < 16 && dispatcher->processEvents(QEventLoop::AllEvents); ++round) {
    }
}

// Each iteration's time, for a median and a minimum beside Google Benchmark's mean: the two
// cores are shared, and a single slow run should not decide a target.
class Samples
{
public:
    explicit Samples(benchmark::State &state)
        : m_state(state)
    {
    }

    ~Samples()
    {
        if (m_seconds.empty())
            return;
        std::sort(m_seconds.begin(), m_seconds.end());
        const size_t n = m_seconds.size();
        const double median = n % 2 ? m_seconds[n / 2] : (m_seconds[n / 2 - 1] + m_seconds[n / 2]) / 2;
        m_state.counters["median_ms"] = median * 1e3;
        m_state.counters["min_ms"] = m_seconds.front() * 1e3;
    }

    void add(double seconds)
    {
        m_seconds.push_back(seconds);
        m_state.SetIterationTime(seconds);
    }

private:
    benchmark::State &m_state;
    std::vector<double> m_seconds;
};

// The process's context switches so far: a fill that Qt's raster engine hands to its thread
// pool costs a switch or two, and on a loaded machine a wait for the worker to be scheduled.
long contextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

void countSwitchesSince(benchmark::State &state, long before)
{
    state.counters["switches"] = benchmark::Counter(double(contextSwitches() - before), benchmark::Counter::kAvgIterations);
}

bool failIf(benchmark::State &state, bool failed, const char *what)
{
    if (failed)
        state.SkipWithError(what);
    return failed;
}

// A file dialog that answers with path and notes when it answered.
void answerOpenWith(const QString &path, Clock::time_point &answered)
{
    FileDialog::setResponder([path, &answered](const FileDialog &) {
        answered = Clock::now();
        return std::optional<QString>(path);
    });
}

QStringList sectionNames(int sections)
{
    QStringList names;
    names.reserve(sections);
    for (int s = 0; s < sections; ++s)
        names.append(QString::fromLatin1(GeneratedIni::sectionName(s, sections)));
    return names;
}

constexpr int SectionCount = 10000;
constexpr int KeyCount = 10;
constexpr qint64 LargeFileBytes = 50 << 20;

// From the open dialog's answer until the tabs are set and the first section is painted.
void BM_OpenFile(benchmark::State &state)
{
    WindowFixture f;
    const QString path = f.path(QStringLiteral("sections.ini"));
    GeneratedIni::write(path, SectionCount, KeyCount);
    Clock::time_point answered;
    answerOpenWith(path, answered);
    Samples samples(state);
    for (auto _ : state) {
        QTest::mouseClick(f.main().SpeedButton1, Qt::LeftButton);
        paint(Form1);
        samples.add(secondsSince(answered));
        if (failIf(state, f.tabs().size() != SectionCount || f.main().TabControl1->currentIndex() != 0
                              || CurrentSection != f.tabs().value(0) || f.keyLines().size() != KeyCount
                              || !f.errors.isEmpty(),
                   "the file did not open as expected"))
            break;
    }
}
BENCHMARK(BM_OpenFile)->Name("open 10,000 sections x 10 keys")->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

// Reading the whole file into fresh memory laid out as the editor lays out its own: the floor
// of any open.
bool readWhole(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    QByteArray bytes = LargeBuffer::uninitialized(qsizetype(size));
    off_t done = 0;
    ssize_t got = 0;
    while (done < size && (got = ::pread(fd, bytes.data() + done, size_t(size - done), done)) > 0)
        done += got;
    ::close(fd);
    benchmark::DoNotOptimize(bytes.constData());
    return done == size;
}

// The same open on a file of 1,000,000 sections (about 330 MB); each run also reads the file
// once, the floor beside the figure.
void BM_OpenMillionSections(benchmark::State &state)
{
    constexpr int sections = 1000000;
    WindowFixture f;
    const QString path = f.path(QStringLiteral("million.ini"));
    GeneratedIni::write(path, sections, KeyCount);
    Clock::time_point answered;
    answerOpenWith(path, answered);
    Samples samples(state);
    std::vector<double> floors;
    for (auto _ : state) {
        QTest::mouseClick(f.main().SpeedButton1, Qt::LeftButton);
        paint(Form1);
        samples.add(secondsSince(answered));
        // After the open, which has just freed the previous document: both find memory alike.
        const Clock::time_point read = Clock::now();
        const bool wasRead = readWhole(path);
        floors.push_back(secondsSince(read));
        if (failIf(state, !wasRead || f.tabs().size() != sections || CurrentSection != f.tabs().value(0)
                              || f.keyLines().size() != KeyCount || !f.errors.isEmpty(),
                   "the file did not open as expected"))
            break;
    }
    std::sort(floors.begin(), floors.end());
    if (!floors.empty())
        state.counters["floor_median_ms"] = floors[floors.size() / 2] * 1e3;
}
BENCHMARK(BM_OpenMillionSections)->Name("open 1,000,000 sections x 10 keys")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The same names into a QTabBar, one addTab each, until it has painted: what a strip built on
// Qt's own tab bar would cost. Once: it takes tens of seconds.
void BM_QTabBarFill(benchmark::State &state)
{
    const QStringList names = sectionNames(SectionCount);
    Samples samples(state);
    for (auto _ : state) {
        QWidget window;
        applyFormLook(&window);
        window.resize(684, 498);
        QTabBar bar(&window);
        bar.setGeometry(9, 35, 658, 29);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            state.SkipWithError("window not exposed");
        const Clock::time_point start = Clock::now();
        for (const QString &name : names)
            bar.addTab(name);
        paint(&window);
        samples.add(secondsSince(start));
        failIf(state, bar.count() != SectionCount, "QTabBar lost tabs");
    }
}
BENCHMARK(BM_QTabBarFill)->Name("QTabBar filled with the same 10,000 names")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A left click on a tab of the 10,000-section file: the section is read and listed again,
// until the window has painted what the click changed.
void BM_ClickTab(benchmark::State &state)
{
    WindowFixture f;
    const QString path = f.path(QStringLiteral("sections.ini"));
    GeneratedIni::write(path, SectionCount, KeyCount);
    f.open(path);
    paint(Form1);
    settle();
    Samples samples(state);
    const long switches = contextSwitches();
    int tab = 1;
    for (auto _ : state) {
        tab = tab == 1 ? 2 : 1; // another tab each time, as a user moving between two
        const Clock::time_point start = Clock::now();
        f.pressTab(tab);
        settle();
        samples.add(secondsSince(start));
        if (failIf(state, CurrentSection != f.tabs()[tab] || f.keyLines().size() != KeyCount || !f.errors.isEmpty(),
                   "the click did not list the tab's section"))
            break;
    }
    countSwitchesSince(state, switches);
}
BENCHMARK(BM_ClickTab)->Name("click a tab of the 10,000-section file")->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// The click's floor: the same window, showing a section of that file, painted whole with
// nothing changed.
void BM_RepaintUnchanged(benchmark::State &state)
{
    WindowFixture f;
    const QString path = f.path(QStringLiteral("sections.ini"));
    GeneratedIni::write(path, SectionCount, KeyCount);
    f.open(path);
    f.pressTab(1);
    paint(Form1);
    settle();
    Samples samples(state);
    const long switches = contextSwitches();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        Form1->repaint();
        samples.add(secondsSince(start));
        if (failIf(state, CurrentSection != f.tabs()[1] || f.keyLines().size() != KeyCount || !f.errors.isEmpty(),
                   "the window did not show the tab's section"))
            break;
    }
    countSwitchesSince(state, switches);
}
BENCHMARK(BM_RepaintUnchanged)->Name("click floor: repaint the whole window unchanged")->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// A click on the tab of a section of 100,000 keys, from a small section, until it is painted.
void BM_ListLargeSection(benchmark::State &state)
{
    constexpr int keys = 100000;
    WindowFixture f;
    const QString path = f.path(QStringLiteral("large-section.ini"));
    {
        QFile file(path);
        GeneratedIni::openForWriting(file);
        GeneratedIni::appendSection(file, "small", 1);
        GeneratedIni::appendSection(file, "large", keys);
    }
    f.open(path);
    Samples samples(state);
    for (auto _ : state) {
        f.pressTab(0);
        paint(Form1);
        const Clock::time_point start = Clock::now();
        f.pressTab(1);
        paint(Form1);
        samples.add(secondsSince(start));
        if (failIf(state, f.keyLines().size() != keys || !f.errors.isEmpty(), "the large section was not listed"))
            break;
    }
}
BENCHMARK(BM_ListLargeSection)->Name("list a section of 100,000 keys")->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

// "  Sort Tabs" on the 10,000 tabs in file order, reopened between runs so that each sorts afresh.
// The second tab is shown: sorted, it lands far along the strip, which then scrolls to it.
void BM_SortTabs(benchmark::State &state)
{
    WindowFixture f;
    const QString path = f.path(QStringLiteral("sections.ini"));
    GeneratedIni::write(path, SectionCount, KeyCount);
    Samples samples(state);
    for (auto _ : state) {
        f.open(path);
        f.pressTab(1);
        paint(Form1);
        const QString shown = CurrentSection;
        const Clock::time_point start = Clock::now();
        QTest::mouseClick(f.main().SpeedButton6, Qt::LeftButton);
        paint(Form1);
        samples.add(secondsSince(start));
        const QStringList tabs = f.tabs();
        const bool sorted = std::is_sorted(tabs.begin(), tabs.end(), [](const QString &a, const QString &b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        const int current = f.main().TabControl1->currentIndex();
        if (failIf(state, tabs.size() != SectionCount || !sorted || current < SectionCount / 2 || tabs[current] != shown
                              || f.main().Label2->text() != "Section: [" + shown + ']' || !f.errors.isEmpty(),
                   "the tabs were not sorted"))
            break;
    }
}
BENCHMARK(BM_SortTabs)->Name("Sort Tabs with 10,000 tabs")->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

// "Tab Jumper" with 10,000 tabs until its window has painted the sorted names.
void BM_TabJumper(benchmark::State &state)
{
    WindowFixture f;
    const QString path = f.path(QStringLiteral("sections.ini"));
    GeneratedIni::write(path, SectionCount, KeyCount);
    f.open(path);
    paint(Form1);
    Samples samples(state);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        QTest::mouseClick(f.main().SpeedButton5, Qt::LeftButton);
        paint(Form3);
        samples.add(secondsSince(start));
        const bool shown = Form3->isVisible() && Form3->ui->ListBox1->count() == SectionCount && !Form1->isEnabled();
        Form3->close();
        paint(Form1);
        if (failIf(state, !shown || !f.errors.isEmpty(), "the Tab Jumper did not list the names"))
            break;
    }
}
BENCHMARK(BM_TabJumper)->Name("Tab Jumper with 10,000 tabs")->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

// A 50 MB file open in the window; its first key is edited.
class LargeFile
{
public:
    LargeFile()
    {
        path = f.path(QStringLiteral("large.ini"));
        size = GeneratedIni::writeLarge(path, LargeFileBytes);
        f.open(path);
        paint(Form1);
    }

    WindowFixture f;
    QString path;
    qint64 size = 0;
};

// Save in the Edit Value dialog until the list, read again, is painted.
void BM_EditValueSave(benchmark::State &state)
{
    LargeFile large;
    WindowFixture &f = large.f;
    Samples samples(state);
    int round = 0;
    for (auto _ : state) {
        f.selectLine(0);
        QTest::mouseDClick(f.main().ListBox1->viewport(), Qt::LeftButton, {},
                           f.main().ListBox1->visualRect(f.main().ListBox1->model()->index(0, 0)).center());
        if (failIf(state, !Form2->isVisible(), "the Edit Value dialog did not open"))
            break;
        const QString value = QStringLiteral("edited ") + QString::number(++round);
        Form2->ui->Edit1->setText(value);
        const Clock::time_point start = Clock::now();
        QTest::mouseClick(Form2->ui->SpeedButton1, Qt::LeftButton);
        paint(Form1);
        samples.add(secondsSince(start));
        if (failIf(state, f.keyLines().value(0) != "key0=" + value || !f.errors.isEmpty(), "the value was not saved"))
            break;
    }
    state.SetBytesProcessed(state.iterations() * large.size);
}
BENCHMARK(BM_EditValueSave)->Name("Edit Value save in a 50 MB file")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// quelmark-ini set on the same kind of file, as a process from start to exit.
void BM_ToolSet(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.ini"));
    const qint64 size = GeneratedIni::writeLarge(path, LargeFileBytes);
    const QString section = QString::fromLatin1(GeneratedIni::sectionName(0, GeneratedIni::largeSections(LargeFileBytes)));
    Samples samples(state);
    int round = 0;
    for (auto _ : state) {
        QProcess tool;
        const QStringList arguments{QStringLiteral("set"), path, section, QStringLiteral("key0"),
                                    QStringLiteral("set ") + QString::number(++round)};
        const Clock::time_point start = Clock::now();
        tool.start(QStringLiteral(QUELMARK_INI_TOOL), arguments);
        const bool finished = tool.waitForFinished(60000);
        samples.add(secondsSince(start));
        if (failIf(state, !finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0,
                   "quelmark-ini set failed"))
            break;
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ToolSet)->Name("quelmark-ini set on a 50 MB file")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// quelmark-ini edit with 1,000 --set's spread over the same kind of file: one write for all.
void BM_ToolEditThousandSets(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.ini"));
    const qint64 size = GeneratedIni::writeLarge(path, LargeFileBytes);
    const int sections = GeneratedIni::largeSections(LargeFileBytes);
    Samples samples(state);
    int round = 0;
    for (auto _ : state) {
        QStringList arguments{QStringLiteral("edit"), path};
        ++round;
        for (int i = 0; i < 1000; ++i) {
            const QString section = QString::fromLatin1(GeneratedIni::sectionName(i * (sections / 1000), sections));
            arguments << QStringLiteral("--set") << section << QStringLiteral("key%1").arg(i % GeneratedIni::LargeKeys)
                      << QStringLiteral("edit %1 %2").arg(round).arg(i);
        }
        QProcess tool;
        const Clock::time_point start = Clock::now();
        tool.start(QStringLiteral(QUELMARK_INI_TOOL), arguments);
        const bool finished = tool.waitForFinished(120000);
        samples.add(secondsSince(start));
        if (failIf(state, !finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0,
                   "quelmark-ini edit failed"))
            break;
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ToolEditThousandSets)->Name("quelmark-ini edit of 1,000 sets on a 50 MB file")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The same bytes to a new file in the same folder, flushed and renamed into place: the floor
// for any save that is both whole and durable.
void BM_PlainWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("large.ini"));
    GeneratedIni::writeLarge(source, LargeFileBytes);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray bytes = in.readAll();
    const QByteArray target = QFile::encodeName(dir.filePath(QStringLiteral("copy.ini")));
    const QByteArray temporary = QFile::encodeName(dir.filePath(QStringLiteral("copy.ini.new")));
    Samples samples(state);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size()
                             && ::fsync(fd) == 0 && ::close(fd) == 0
                             && ::rename(temporary.constData(), target.constData()) == 0;
        samples.add(secondsSince(start));
        if (failIf(state, !written, "plain write failed"))
            break;
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_PlainWrite)->Name("plain write-fsync-rename of 50 MB")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The real widgets without a display; a platform given from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argv);
    TApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

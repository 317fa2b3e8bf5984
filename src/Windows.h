#pragma once

#include <memory>

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;

// The program's five windows, created once in their fixed order and kept until the end.
// Creating the set fills the globals Form1 … Form5; destroying it clears them.
// The main window comes first: the first window created is the main one, and each secondary
// window's constructor ties itself to it through Form1. The members are declared in creation
// order, so that they are destroyed the other way round: the secondary windows, whose native
// windows name the main window's as their transient parent, go before it.
class WindowSet
{
public:
    WindowSet();
    ~WindowSet();
    WindowSet(const WindowSet &) = delete;
    WindowSet &operator=(const WindowSet &) = delete;

private:
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm2> m_form2;
    std::unique_ptr<TForm4> m_form4;
    std::unique_ptr<TForm3> m_form3;
    std::unique_ptr<TForm5> m_form5;
};

#pragma once

// The range and value of the self-painted progress widgets (circular bar,
// colour bar, gauge): the value always lies inside the range, and the share
// of the range it fills is what they draw.
class ProgressRange
{
public:
    explicit ProgressRange(double value) : m_value(value) {}

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double value() const { return m_value; }

    // Stores both ends, swapped when min > max, and clamps the value into
    // the new range.
    void setRange(double min, double max);
    // Clamps x into the range and stores it; false (nothing stored) when x
    // is fuzzy-equal to the current value.
    bool setValue(double x);

    // (value - minimum) / (maximum - minimum), 0 for an empty range: an
    // empty range shows nothing filled rather than dividing 0 by 0.
    double share() const { return shareOf(m_value); }
    // The same for any value x.
    double shareOf(double x) const;

private:
    double clamped(double x) const;

    double m_minimum = 0;
    double m_maximum = 100;
    double m_value;
};

#pragma once

// The setters of the self-painted widgets store a value and repaint only
// when it differs: true when value was new and is now stored in member.
template<typename T>
bool storeChange(T& member, const T& value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

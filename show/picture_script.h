#pragma once
// The sixteen steps of the picture script: which group of operations each step runs and,
// for the title steps, which control holds the picture to remove first.
#include <QString>
#include <QStringList>

#include <optional>

namespace pelorix {

enum class ScriptGroup { Title, Picture3, Picture4, Closing };

struct ScriptStep {
    ScriptGroup group;
    int removeFrom; // title steps: the image control (3 or 4) whose picture leaves first
};

inline constexpr int ScriptLength = 16;

inline constexpr ScriptStep PictureScript[ScriptLength] = {
    {ScriptGroup::Title, 3},    {ScriptGroup::Picture3, 0}, {ScriptGroup::Picture4, 0},
    {ScriptGroup::Title, 4},    {ScriptGroup::Picture3, 0}, {ScriptGroup::Picture4, 0},
    {ScriptGroup::Title, 4},    {ScriptGroup::Picture3, 0}, {ScriptGroup::Title, 3},
    {ScriptGroup::Picture3, 0}, {ScriptGroup::Title, 3},    {ScriptGroup::Picture3, 0},
    {ScriptGroup::Title, 3},    {ScriptGroup::Picture3, 0}, {ScriptGroup::Picture4, 0},
    {ScriptGroup::Closing, 0},
};

// The entry for a step number; nothing outside 1..16.
inline std::optional<ScriptStep> ScriptStepOf(int step) {
    if (step < 1 || step > ScriptLength)
        return std::nullopt;
    return PictureScript[step - 1];
}

// The step after `step`: 1 follows 16 (and 0, the value after loading).
inline int NextPictureStep(int step) {
    return step < ScriptLength ? step + 1 : 1;
}

// The seventeen file names the script loads: the title picture, then each step's own picture
// in step order ("text1.jpg", "pic2.jpg", ..., "text16.jpg").
QStringList ScriptFileNames();

// The folder (ending in "/") holds every one of them; otherwise the show plays the folder's
// own pictures.
bool HoldsScriptPictures(const QString& folder);

} // namespace pelorix

#pragma once
// Test components that write every lifecycle call to a shared journal.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

struct Journal {
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    static void Add(std::string line) { lines().push_back(std::move(line)); }
    static void Clear() { lines().clear(); }
    // The lines that start with a prefix, in order.
    static std::vector<std::string> Of(const std::string& prefix) {
        std::vector<std::string> out;
        for (auto& l : lines())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
};

// Records Awake/OnEnable/Start/Update/LateUpdate/FixedUpdate/OnDisable/OnDestroy
// as "<label>.<Method>"; label defaults to the object's name.
class Recorder : public engine::Behaviour {
public:
    std::string label;
    std::string Label() const { return label.empty() ? gameObject()->name() : label; }

    void Awake() override { Journal::Add(Label() + ".Awake"); }
    void OnEnable() override { Journal::Add(Label() + ".OnEnable"); }
    void Start() override { Journal::Add(Label() + ".Start"); }
    void Update() override { Journal::Add(Label() + ".Update"); }
    void LateUpdate() override { Journal::Add(Label() + ".LateUpdate"); }
    void FixedUpdate() override { Journal::Add(Label() + ".FixedUpdate"); }
    void OnDisable() override { Journal::Add(Label() + ".OnDisable"); }
    void OnDestroy() override { Journal::Add(Label() + ".OnDestroy"); }
};

// Overrides nothing per frame.
class Plain : public engine::Behaviour {
public:
    void Awake() override { Journal::Add(gameObject()->name() + ".Plain.Awake"); }
};

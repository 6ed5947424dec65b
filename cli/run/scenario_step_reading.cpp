// Reading the steps: calls with their route and range arguments, and the changes of the record
// and the host between calls, each with the echo the document prints.
#include <algorithm>
#include <utility>

#include "message_quote.h"
#include "run/scenario_members.h"

namespace vorn_cli {

namespace {

// Serves both directions: the echo prints these names and `OperationAt` compares against them. A
// new operation needs a case here and a place in the list there.
char const* OperationName(Operation operation) {
    switch (operation) {
        case Operation::Setup:
            return "setup";
        case Operation::Update:
            return "update";
        case Operation::Filler:
            return "filler";
        case Operation::Range:
            return "range";
    }
    return "setup";
}

// Finds the operation by comparing the text with the name of each one in turn. `Fail` throws, so
// no value has to be returned after it.
Operation OperationAt(JsonValue const& value, std::string const& place) {
    std::string const& name = StringAt(value, place);
    for (Operation operation :
         {Operation::Setup, Operation::Update, Operation::Filler, Operation::Range}) {
        if (name == OperationName(operation)) return operation;
    }
    Fail(place, "unknown operation " + QuoteForMessage(name) + " (setup, update, filler, range)");
}

// Only `range` calls are read with these members, so `faces` or `mode` in an `update` call is
// refused as unknown.
MemberTable<RangeArguments> const kRangeMembers = {
    FieldMember("faces", &RangeArguments::faces, TagsAt),
    FieldMember("mode", &RangeArguments::mode, IntAt),
    FieldMember("lower", &RangeArguments::lower, RealAt),
    FieldMember("upper", &RangeArguments::upper, RealAt),
    FieldMember("ranges", &RangeArguments::ranges, IntAt),
    FieldMember("range_min", &RangeArguments::range_min, RealsAt),
    FieldMember("range_max", &RangeArguments::range_max, RealsAt),
    FieldMember("start", &RangeArguments::start, IntAt),
};

// `CallAt` has already read the operation. Reading it again gives the same value, and having the
// member in the table makes it known and echoed.
Member<Step> const kCallMember = {
    "call", true,
    [](JsonValue const& value, std::string const& place, Step& step) {
        step.operation = OperationAt(value, place);
    },
    [](Step const& step) { return Json(OperationName(step.operation)); }};

Member<Step> const kViaMember = {
    "via", false,
    [](JsonValue const& value, std::string const& place, Step& step) {
        std::string const& route = StringAt(value, place);
        if (route == "export") {
            step.route = Route::Export;
        } else if (route == "interface") {
            // Relies on `step.operation` being set already, which `CallAt` sees to before it reads
            // the members.
            if (step.operation == Operation::Filler)
                Fail(place, "the filler mesh has no interface operation");
            step.route = Route::Interface;
        } else {
            Fail(place, "expected \"interface\" or \"export\", got " + QuoteForMessage(route));
        }
    },
    [](Step const& step) { return Json(step.route == Route::Export ? "export" : "interface"); }};

MemberTable<Step> const kCallMembers = {kCallMember, kViaMember};
MemberTable<Step> const kRangeCallMembers =
    Joined(Joined({kCallMember}, Lifted(kRangeMembers, &Step::range)), {kViaMember});

/// The range driver reads entries max(12 - `start`, 0) to `ranges` - 1 of both lists (none
/// unless `mode` is not 0 and both lists are given); the lists it gets must hold them.
void CheckRangeListsHoldWhatIsRead(RangeArguments const& range, std::string const& place) {
    // In these cases the driver reads neither list, so their lengths do not matter.
    if (range.mode == 0 || range.range_min.empty() || range.range_max.empty()) return;
    // Widened before the subtraction, because 12 minus a very negative `start` would overflow an
    // int. With `start` 10 the first entry read is 2; with `start` 15 it is 0.
    long long const first = std::max(12 - static_cast<long long>(range.start), 0LL);
    // Nothing is read, as with `start` 3 and `ranges` 5, where the first entry would be 9. This
    // also lets through a `ranges` of zero or less, so below this line `ranges` is at least 1.
    if (first >= range.ranges) return;
    for (auto const* list : {&range.range_min, &range.range_max}) {
        // The last entry read is `ranges` - 1, so a list needs `ranges` entries even when the
        // first ones are skipped. With `start` 10 and `ranges` 5, entries 2 to 4 are read and a
        // list of 4 is refused.
        if (static_cast<long long>(list->size()) >= range.ranges) continue;
        char const* name = list == &range.range_min ? "range_min" : "range_max";
        Fail(Child(place, name), Counted(list->size(), "entry", "entries") +
                                     "; the driver reads entries " + std::to_string(first) +
                                     " to " + std::to_string(range.ranges - 1));
    }
}

void CallAt(JsonValue const& value, std::string const& place, Step& step) {
    step.kind = StepKind::Call;
    auto call = value.find("call");
    // Read ahead of the table because the default route, the choice of table and the check in
    // `via` all depend on the operation.
    if (call != value.end()) step.operation = OperationAt(*call, Child(place, "call"));
    // Set before the members are read, so that a given `via` overrides it. The filler has no
    // interface operation and defaults to the export.
    step.route = step.operation == Operation::Filler ? Route::Export : Route::Interface;
    bool const range = step.operation == Operation::Range;
    ReadMembers(value, place, range ? kRangeCallMembers : kCallMembers, step, &step.echo);
    if (range) CheckRangeListsHoldWhatIsRead(step.range, place);
}

// Built anew for each step, because the index limit is the size of that scenario's list. The
// lambdas capture by value since the table outlives this call.
MemberTable<ItemChange> ItemChangeMembers(bool entry, std::size_t count) {
    MemberTable<ItemChange> members = {
        {"index", true,
         [entry, count](JsonValue const& value, std::string const& place, ItemChange& change) {
             // The runner uses the index without a check of its own, so this limit keeps it inside
             // the record: with 4 entries, 0 to 3 pass.
             change.index = IndexAt(value, place, count, entry ? "entry" : "element",
                                    entry ? "entries" : "elements");
         },
         [](ItemChange const& change) { return Json(change.index); }},
        FieldMember("flags", &ItemChange::flags, WordAt),
    };
    if (entry) members.push_back(FieldMember("label", &ItemChange::label, IntAt));
    // Every node face entry carries a result; only an element's may be removed.
    members.push_back(
        {"result", false,
         [entry](JsonValue const& value, std::string const& place, ItemChange& change) {
             // Tells a null result from one left out, as `change.result` is empty in both cases:
             // null removes the element's result, while leaving it out changes nothing.
             change.sets_result = true;
             change.result = entry ? EntryResultAt(value, place) : ElementResultAt(value, place);
         },
         [](ItemChange const& change) { return EchoOf(change.result); }});
    return members;
}

/// A step of one of the kinds besides `call`: its one member, read through `table` into `part`.
template <class Part>
void OneMemberStepAt(JsonValue const& value, std::string const& place, char const* kind,
                     MemberTable<Part> const& table, Part& part, Step& step) {
    Json echo;
    // The lambda ignores its `Step` and fills `part` and `echo` through references, which is sound
    // because the table is used only within this call. With one member in the table, anything
    // beside it in the step is refused.
    MemberTable<Step> const single = {{kind, true,
                                       [&](JsonValue const& member, std::string const& at, Step&) {
                                           ReadMembers(member, at, table, part, &echo);
                                       },
                                       nullptr}};
    ReadMembers(value, place, single, step);
    step.echo = Json::object();
    // Nests the echo under the step's kind, as {"set": {...}}, the shape the runner copies member
    // by member into the step's document.
    step.echo[kind] = std::move(echo);
}

}  // namespace

// `record` is the record as the scenario describes it; changes made by earlier steps are not
// applied to it.
Step StepAt(JsonValue const& value, std::string const& place,
            vorn_sandbox::RecordDesc const& record) {
    ObjectAt(value, place);
    static char const* const kinds[] = {"call", "set", "set_element", "set_entry", "set_host"};
    std::vector<char const*> given;
    for (char const* kind : kinds) {
        if (value.contains(kind)) given.push_back(kind);
    }
    if (given.empty()) {
        Fail(place,
             "expected one of the members \"call\", \"set\", \"set_element\", \"set_entry\", "
             "\"set_host\"");
    }
    if (given.size() > 1) {
        Fail(place, std::string("\"") + given[0] + "\" and \"" + given[1] +
                        "\" in one step; give each its own step");
    }
    Step step;
    // Held as a string so that the comparisons below compare text and not pointers.
    std::string const kind = given[0];
    if (kind == "call") {
        CallAt(value, place, step);
    } else if (kind == "set") {
        step.kind = StepKind::Set;
        OneMemberStepAt(value, place, "set", RecordSettingsMembers(), step.record, step);
        // The new element count is tried on a copy, against the rest of the scenario's record.
        // Whether it still fits the range lists the plug-in has allocated is known only during the
        // run, where `RunSet` checks it.
        vorn_sandbox::RecordDesc changed = record;
        changed.element_count = step.record.element_count;
        // Without a new count there is nothing to check: the record itself passed the layout check
        // in `RecordAt`.
        if (step.record.element_count) {
            if (auto fault = vorn_sandbox::FindLayoutFault(changed))
                Fail(Child(Child(place, "set"), fault->place), fault->what);
        }
    } else if (kind == "set_element") {
        step.kind = StepKind::SetElement;
        OneMemberStepAt(value, place, "set_element",
                        ItemChangeMembers(false, record.elements.size()), step.item, step);
    } else if (kind == "set_entry") {
        step.kind = StepKind::SetEntry;
        OneMemberStepAt(value, place, "set_entry", ItemChangeMembers(true, record.entries.size()),
                        step.item, step);
    } else {
        step.kind = StepKind::SetHost;
        // Uses the same table as the scenario's `host`, so both accept the same members.
        OneMemberStepAt(value, place, "set_host", HostMembers(), step.host, step);
    }
    return step;
}

}  // namespace vorn_cli

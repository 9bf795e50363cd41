#include "scene/NodeEnum.h"

#include "platform/host/Node.h"

#include <vector>

namespace {

/// Visits `top` and everything below it in pre-order: `visit` on an item, then on each of its
/// `count` children (`child(item, i)`, null ones left out) in order, from a heap stack.
template <class T, class Visit, class Count, class Child>
void WalkPreOrder(T* top, Visit visit, Count count, Child child) {
    std::vector<T*> pending;
    if (top != nullptr) {
        pending.push_back(top);
    }
    while (!pending.empty()) {
        T* current = pending.back();
        pending.pop_back();
        visit(current);
        // Children go on in reverse, so that the first one is taken next.
        for (int i = count(current); i-- > 0;) {
            if (T* next = child(current, i)) {
                pending.push_back(next);
            }
        }
    }
}

} // namespace

void EnumNodeTree(INode* node, INodeEnum& enumerator) {
    WalkPreOrder(
        node, [&](INode* n) { enumerator.Proc(n); }, [](INode* n) { return n->NumberOfChildren(); },
        [](INode* n, int i) { return n->GetChildNode(i); });
}

void EnumReferenceTree(ReferenceMaker* maker, RefEnumProc& enumerator) {
    WalkPreOrder(
        maker, [&](ReferenceMaker* m) { enumerator.proc(m); },
        [](ReferenceMaker* m) { return m->NumRefs(); },
        [](ReferenceMaker* m, int i) -> ReferenceMaker* { return m->GetReference(i); });
}

void EnumNodeTreeChildrenFirst(INode* node, INodeEnum& enumerator) {
    // Each entry is a node and the next of its children to go down into.
    struct Step {
        INode* node;
        int next;
    };
    std::vector<Step> pending;
    if (node != nullptr) {
        pending.push_back({node, 0});
    }
    while (!pending.empty()) {
        Step& step = pending.back();
        if (step.next < step.node->NumberOfChildren()) {
            if (INode* child = step.node->GetChildNode(step.next++)) {
                pending.push_back({child, 0});
            }
            continue;
        }
        INode* done = step.node;
        pending.pop_back();
        enumerator.Proc(done);
    }
}

int ClearFlags::proc(ReferenceMaker* maker) {
    maker->ClearAFlag(A_WORK1);
    return 0;
}

int BeginEnum::proc(ReferenceMaker* maker) {
    if (!maker->TestAFlag(A_WORK1)) {
        maker->SetAFlag(A_WORK1);
        maker->RenderBegin(t, 0);
    }
    return 0;
}

int EndEnum::proc(ReferenceMaker* maker) {
    if (!maker->TestAFlag(A_WORK1)) {
        maker->SetAFlag(A_WORK1);
        maker->RenderEnd(t);
    }
    return 0;
}

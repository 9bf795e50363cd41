#include "scene/NodeEnum.h"

#include "platform/host/Material.h"
#include "platform/host/Node.h"
#include "platform/host/TriObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class Names final : public INodeEnum {
public:
    void Proc(INode* node) override { names.emplace_back(node->GetName()); }
    std::vector<std::string> names;
};

INode* Child(INode* parent, const char* name) {
    auto* node = new INode();
    node->SetName(name);
    parent->AttachChild(node);
    return node;
}

// The tree of the walks' order: root with a (a1, a2 with a2x) and b.
void SampleTree(INode& root) {
    root.SetName("root");
    INode* a = Child(&root, "a");
    Child(a, "a1");
    INode* a2 = Child(a, "a2");
    Child(a2, "a2x");
    Child(&root, "b");
}

TEST(NodeEnumTest, NodeWalkIsDepthFirstParentBeforeChildren) {
    INode root;
    SampleTree(root);
    Names names;
    EnumNodeTree(&root, names);
    EXPECT_EQ(names.names, (std::vector<std::string>{"root", "a", "a1", "a2", "a2x", "b"}));
    Names none;
    EnumNodeTree(nullptr, none);
    EXPECT_TRUE(none.names.empty());
}

TEST(NodeEnumTest, NodeWalkOfALongChainNeedsNoCallStack) {
    INode root;
    std::vector<INode*> chain = {&root};
    for (int i = 0; i < 10000; ++i) {
        chain.push_back(Child(chain.back(), "n"));
    }
    Names names;
    EnumNodeTree(&root, names);
    EXPECT_EQ(names.names.size(), 10001u);
    // A node deletes its children with itself: take the chain down from its end.
    while (chain.size() > 1) {
        delete chain.back();
        chain.pop_back();
    }
}

// The walk with each node after its children, over the same tree, and over a chain whose root
// is then deleted with everything below it: neither needs a call stack as deep as the tree.
TEST(NodeEnumTest, ChildrenFirstWalkIsPostOrderAtAnyDepth) {
    INode root;
    SampleTree(root);
    Names names;
    EnumNodeTreeChildrenFirst(&root, names);
    EXPECT_EQ(names.names, (std::vector<std::string>{"a1", "a2x", "a2", "a", "b", "root"}));
    Names none;
    EnumNodeTreeChildrenFirst(nullptr, none);
    EXPECT_TRUE(none.names.empty());

    auto top = std::make_unique<INode>();
    top->SetName("top");
    INode* deepest = top.get();
    for (int i = 0; i < 200000; ++i) {
        deepest = Child(deepest, "n");
    }
    deepest->SetName("deepest");
    Names chain;
    EnumNodeTreeChildrenFirst(top.get(), chain);
    ASSERT_EQ(chain.names.size(), 200001u);
    EXPECT_EQ(chain.names.front(), "deepest");
    EXPECT_EQ(chain.names.back(), "top");
    top.reset();
}

TEST(NodeEnumTest, RenderBeginAndEndReachEachReferenceOnce) {
    // Two nodes share an object and a material.
    INode root;
    auto* object = new TriObject();
    auto* material = new StdMtl();
    INode* first = Child(&root, "first");
    INode* second = Child(&root, "second");
    for (INode* node : {first, second}) {
        node->SetObjectRef(object);
        node->SetMtl(material);
    }
    const auto walk = [&](RefEnumProc& enumerator) {
        for (INode* node : {&root, first, second}) {
            EnumReferenceTree(node, enumerator);
        }
    };
    ClearFlags clear;
    BeginEnum begin(160);
    walk(clear);
    walk(begin);
    walk(begin);
    EXPECT_EQ(object->RenderBeginCount(), 1);
    EXPECT_EQ(material->RenderBeginCount(), 1);
    EXPECT_EQ(first->RenderBeginCount(), 1);
    EXPECT_EQ(object->RenderEndCount(), 0);

    EndEnum end(160);
    walk(clear);
    walk(end);
    EXPECT_EQ(object->RenderEndCount(), 1);
    EXPECT_EQ(material->RenderEndCount(), 1);
    EXPECT_EQ(second->RenderEndCount(), 1);
    // Without clearing first, a flagged reference is not called again.
    walk(end);
    EXPECT_EQ(object->RenderEndCount(), 1);
}

} // namespace

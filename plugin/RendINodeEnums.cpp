/*
 * Gives a whole node tree to one reference enumerator, after a pass from the same root that clears
 * old work flags.
 */
#include "plugin/RendINodeEnums.h"

#include "platform/host/Node.h"

void RendINodeEnumReferences::Proc(INode* node) {
    EnumReferenceTree(node, references);
}

void WalkFreshReferences(INode* root, RendINodeEnumReferences& enumerator) {
    RendINodeEnumClear clear;
    EnumNodeTree(root, clear);
    EnumNodeTree(root, enumerator);
}

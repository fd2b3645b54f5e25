#pragma once
// Runs the guide dialog modally, without a parent, and returns its exec
// result. Nothing in the workflow calls it yet.

int runGuideDialog();

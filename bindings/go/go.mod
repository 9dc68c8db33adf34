// .example is reserved for examples (RFC 2606): the path names no one
// else's code and nothing is ever fetched for it; a program takes this
// module from a clone through a workspace (go work use) or a replace.
module vs-pcl.example/vspcl

go 1.19

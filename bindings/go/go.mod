module vs-pcl.example/vspcl

go 1.19

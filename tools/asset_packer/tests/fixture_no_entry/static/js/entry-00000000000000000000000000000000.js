console.log("no entry page");
